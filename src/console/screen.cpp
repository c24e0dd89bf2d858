// Everything the program sends to a terminal:
//   - text characters, in the charset of the user's locale (UTF-8 where it is
//     plain ASCII or iconv cannot reach it), "?" for any it lacks;
//   - CR LF for a line break (the terminal's own CR before LF is off): after
//     the final key where the cursor is not at a row's start, and when a
//     character lands in the last column of a terminal that defers its wrap
//     (xenl), has no automatic margins, or has no terminfo entry;
//   - from the terminfo entry: clear, at the start and to write the rows
//     from the top again after a resize, and for taking typed text back and
//     drawing it again cub1, el, hpa (cr and cuf where there is no hpa), cr
//     and the parameterised cuu (cuu1 may be a reverse index that scrolls);
//   - BS blank BS to take back a character on the same row, on a terminal
//     whose entry lacks what moving and clearing as above needs.
// Where stdout is not a terminal it gets the text and CR LF, nothing else.
#include "console/screen.h"

#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "console/terminal_mode.h"

// curses.h and term.h define macros named after functions and
// capabilities; they come last. Only the low-level part is used.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace console {
namespace {

constexpr int DefaultWidth = 80;
constexpr int DefaultHeight = 24;
constexpr std::size_t BufferSize = 4096;
constexpr std::size_t SmallCopy = 16;

// The few bytes of a field, a character or a line break are copied by hand:
// a call to memcpy would cost more than the copy.
void CopyBytes(char *Into, const char *From, std::size_t Length) {
    if (Length > SmallCopy) {
        std::memcpy(Into, From, Length);
        return;
    }
    for (std::size_t i = 0; i < Length; ++i) Into[i] = From[i];
}
constexpr int MaxFieldWidth = 64;

char Buffer[BufferSize];
std::size_t Pending = 0;
bool WriteFailed = false;  // kept until DropPending: nothing more is written

bool IsTerminal = false;
int ScreenWidth = DefaultWidth;
int ScreenHeight = DefaultHeight;
ScreenChanges ChangesFollowed{};
ScreenPosition Cursor{0, 0, 0};

// What was written since the last line break, for the line editor to redraw.
char LineSoFar[LineSoFarCapacity];
int LineSoFarLength = 0;  // -1 once it outgrew its buffer
ScreenPosition LineStart{0, 0, 0};

// The lines ended since the screen was cleared, each with its LF, for
// RepaintFromTop, while EarlierLinesComplete holds; while OwnRowsFromTop holds
// too, they and the line so far are all that stands from the top of the
// screen down to the cursor (no stop has let the shell write since).
constexpr int EarlierLinesCapacity = 4096;
char EarlierLines[EarlierLinesCapacity];
int EarlierLinesLength = 0;
bool EarlierLinesComplete = false;
bool OwnRowsFromTop = false;
// While OwnRowsFromTop holds, rows are counted from the first row of the
// program's (Cursor.Row 0): the one that stands at the top of the screen,
// where the rest has scrolled off above it; and the rows of a repaint that
// are not written, as they would only scroll off again.
long TopRow = 0;
long HiddenRows = 0;

void StartLine() {
    LineSoFarLength = 0;
    LineStart = Cursor;
}

void KeepEndedLine() {
    if (!EarlierLinesComplete) return;
    if (LineSoFarLength < 0 || EarlierLinesLength + LineSoFarLength + 1 > EarlierLinesCapacity) {
        EarlierLinesComplete = false;
        return;
    }
    std::memcpy(EarlierLines + EarlierLinesLength, LineSoFar, static_cast<std::size_t>(LineSoFarLength));
    EarlierLinesLength += LineSoFarLength;
    EarlierLines[EarlierLinesLength++] = '\n';
}

void Remember(const char *Bytes, int Length) {
    if (LineSoFarLength < 0) return;
    if (LineSoFarLength + Length > LineSoFarCapacity) {
        LineSoFarLength = -1;
        return;
    }
    CopyBytes(LineSoFar + LineSoFarLength, Bytes, static_cast<std::size_t>(Length));
    LineSoFarLength += Length;
}

// Control strings of the terminal; null where it has none.
struct Capabilities {
    const char *Clear = nullptr;
    const char *CursorLeft = nullptr;      // cub1
    const char *ClearToEnd = nullptr;      // el
    const char *ColumnAddress = nullptr;   // hpa
    const char *CursorRight = nullptr;     // cuf
    const char *CarriageReturn = nullptr;  // cr
    const char *CursorUp = nullptr;        // cuu
    const char *Home = nullptr;            // home
    const char *ClearBelow = nullptr;      // ed
    bool WrapsByItself = false;            // am without xenl: the cursor leaves the last column at once
    int Columns = 0;                       // the entry's cols; 0 where it has none
    int Lines = 0;                         // the entry's lines; 0 where it has none
} Terminal;

// NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): iconv's own "none"
iconv_t NoConverter() noexcept { return reinterpret_cast<iconv_t>(-1); }
// Null until a converter is opened: a constant start, so that a run whose
// charset is UTF-8 never writes to its page.
iconv_t Converter = nullptr;

bool Converting() { return Converter != nullptr; }

// Writes all of Bytes; false, and nothing more written until DropPending,
// once a write fails or takes nothing.
bool WriteAll(const char *Bytes, std::size_t Length) {
    std::size_t Done = 0;
    while (!WriteFailed && Done < Length) {
        const ssize_t Written = write(STDOUT_FILENO, Bytes + Done, Length - Done);
        if (Written > 0) {
            Done += static_cast<std::size_t>(Written);
        } else if (Written < 0 && errno == EINTR) {
            continue;
        } else if (Written < 0 && errno == EAGAIN) {  // a non-blocking stdout: wait until it takes more
            pollfd Waiting{STDOUT_FILENO, POLLOUT, 0};
            poll(&Waiting, 1, -1);
        } else {
            WriteFailed = true;  // an error, or a write that took nothing
        }
    }
    return !WriteFailed;
}

// A block at least as long as the buffer goes out as it is, after what the
// buffer holds, rather than copied through it.
void Append(const char *Bytes, std::size_t Length) {
    if (HiddenRows > 0) return;  // a row of a repaint that would scroll off
    if (Length >= BufferSize) {
        if (Flush()) WriteAll(Bytes, Length);
        return;
    }
    while (Length > 0) {
        if (Pending == BufferSize && !Flush()) return;
        const std::size_t Taken = std::min(Length, BufferSize - Pending);
        CopyBytes(Buffer + Pending, Bytes, Taken);
        Pending += Taken;
        Bytes += Taken;
        Length -= Taken;
    }
}

extern "C" int AppendForTerminfo(int Byte) {
    const char Character = static_cast<char>(Byte);
    Append(&Character, 1);
    return Byte;
}

void PutCapability(const char *Capability) {
    if (Capability != nullptr) tputs(Capability, 1, AppendForTerminfo);
}

void PutCapability(const char *Capability, int Parameter) {
    if (Capability != nullptr) PutCapability(tiparm(Capability, Parameter));
}

const char *StringCapability(const char *Name) {
    char *Value = tigetstr(Name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): terminfo's "not a string"
    return Value == reinterpret_cast<char *>(-1) ? nullptr : Value;
}

// The window's size; where the terminal reports none, the entry's, else
// 80 by 24.
void ReadSize() {
    winsize Size{};
    const bool Reported = ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) == 0;
    if (Reported && Size.ws_col > 0) {
        ScreenWidth = Size.ws_col;
    } else {
        ScreenWidth = Terminal.Columns > 0 ? Terminal.Columns : DefaultWidth;
    }
    if (Reported && Size.ws_row > 0) {
        ScreenHeight = Size.ws_row;
    } else {
        ScreenHeight = Terminal.Lines > 0 ? Terminal.Lines : DefaultHeight;
    }
}

void ReadCapabilities() {
    int Error = 0;
    // The entry's own width, not the window's at the start: the window's is
    // read on every change, and the entry's stands in where it reports none.
    use_env(FALSE);
    if (setupterm(nullptr, STDOUT_FILENO, &Error) != 0) return;  // not OK: unknown TERM, assume a deferred wrap
    Terminal.Clear = StringCapability("clear");
    Terminal.CursorLeft = StringCapability("cub1");
    Terminal.ClearToEnd = StringCapability("el");
    Terminal.ColumnAddress = StringCapability("hpa");
    Terminal.CursorRight = StringCapability("cuf");
    Terminal.CarriageReturn = StringCapability("cr");
    Terminal.CursorUp = StringCapability("cuu");
    Terminal.Home = StringCapability("home");
    Terminal.ClearBelow = StringCapability("ed");
    Terminal.WrapsByItself = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    Terminal.Columns = tigetnum("cols");
    Terminal.Lines = tigetnum("lines");
}

void OpenConverter() {
    const char *Charset = nl_langinfo(CODESET);
    if (std::strcmp(Charset, "UTF-8") == 0) return;
    iconv_t Opened = std::strcmp(Charset, "ANSI_X3.4-1968") != 0 ? iconv_open(Charset, "UTF-8") : NoConverter();
    // Where the texts go out as UTF-8 (a plain ASCII locale, or a charset
    // iconv cannot write), what is typed and piped in is read as UTF-8 too.
    if (Opened == NoConverter()) {
        (void)std::setlocale(LC_CTYPE, "C.UTF-8");
    } else {
        Converter = Opened;
    }
}

// The size is read again once the window may have changed. After a stop
// the shell has written its own lines, and the cursor stands at the start
// of a row below them (where the line starts again, the rows above are no
// longer the program's: StartRowAgain); a continue that came with no stop
// the program saw changed nothing it knows of.
void FollowScreenChanges() {
    const ScreenChanges Now = CountScreenChanges();
    if (Now.Resizes == ChangesFollowed.Resizes && Now.Resumes == ChangesFollowed.Resumes) return;
    if (Now.Stops != ChangesFollowed.Stops) Cursor.Column = 0;
    ChangesFollowed = Now;
    ReadSize();
}

// The cursor on the next row, and the row at the top of the screen, where
// the screen scrolled.
void NextRow() {
    ++Cursor.Row;
    if (HiddenRows > 0) --HiddenRows;
    if (Cursor.Row - TopRow >= ScreenHeight) TopRow = Cursor.Row - ScreenHeight + 1;
}

// At the right edge the cursor goes to the next row at once.
void WrapAtTheEdge() {
    if (Cursor.Column < ScreenWidth) return;
    if (!Terminal.WrapsByItself) Append("\r\n", 2);
    Cursor.Column = 0;
    NextRow();
}

bool IsPrintableAscii(char Byte) { return Byte >= 0x20 && Byte < 0x7F; }

int Utf8Length(unsigned char Lead) {
    if (Lead < 0xC0) return 1;
    if (Lead < 0xE0) return 2;
    if (Lead < 0xF0) return 3;
    return 4;
}

// One UTF-8 character in the user's charset, "?" where it has none.
int Convert(const char *Character, std::size_t Length, char (&Out)[MB_LEN_MAX]) {
    char *In = const_cast<char *>(Character);  // NOLINT(cppcoreguidelines-pro-type-const-cast): iconv's signature
    std::size_t InLeft = Length;
    char *OutNext = Out;
    std::size_t OutLeft = sizeof Out;
    if (iconv(Converter, &In, &InLeft, &OutNext, &OutLeft) == static_cast<std::size_t>(-1)) {
        iconv(Converter, nullptr, nullptr, nullptr, nullptr);
        Out[0] = '?';
        return 1;
    }
    return static_cast<int>(OutNext - Out);
}

void MoveToColumn(int Column) {
    if (Column == Cursor.Column) return;
    if (Column == Cursor.Column - 1 && Terminal.CursorLeft != nullptr) {
        PutCapability(Terminal.CursorLeft);
    } else if (Terminal.ColumnAddress != nullptr) {
        PutCapability(Terminal.ColumnAddress, Column);
    } else {
        PutCapability(Terminal.CarriageReturn);
        if (Column > 0) PutCapability(Terminal.CursorRight, Column);
    }
    Cursor.Column = Column;
}

// The screen from its top: no row above the first is the program's.
void StartFromTheTop() {
    Cursor = ScreenPosition{0, 0, 0};
    StartLine();
    EarlierLinesLength = 0;
    EarlierLinesComplete = true;
    OwnRowsFromTop = true;
    TopRow = 0;
    HiddenRows = 0;
}

// The rows a line of so many columns takes, the cursor's row after it
// included.
long RowsOf(int Columns) { return Columns / std::max(ScreenWidth, 1) + 1; }

// A repaint needs to go home, and to clear what is left of a row and below.
bool CanRepaint() {
    return IsTerminal && Terminal.Home != nullptr && Terminal.ClearToEnd != nullptr && Terminal.ClearBelow != nullptr;
}

bool CanEraseOnScreen() {
    return Terminal.ClearToEnd != nullptr && Terminal.CarriageReturn != nullptr &&
           (Terminal.ColumnAddress != nullptr || Terminal.CursorRight != nullptr);
}

}  // namespace

void StartScreen(bool StdoutIsTerminal) {
    IsTerminal = StdoutIsTerminal;
    OpenConverter();
    if (!IsTerminal) return;
    ReadCapabilities();
    ChangesFollowed = CountScreenChanges();
    ReadSize();
}

void PutText(const char *Utf8Text) {
    const char *End = Utf8Text;
    while (*End != '\0') ++End;
    if (!Converting()) {
        PutOneColumnUtf8(Utf8Text, static_cast<int>(End - Utf8Text));
        return;
    }
    for (const char *Next = Utf8Text; Next < End;) {
        const std::size_t Run = PrintableAsciiRun(Next, static_cast<std::size_t>(End - Next));
        if (Run > 0) {
            PutPrintableAscii(Next, static_cast<int>(Run));
            Next += Run;
            continue;
        }
        const auto Length = static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(*Next)));
        char Converted[MB_LEN_MAX];
        PutCharacter(Converted, Convert(Next, Length, Converted));
        Next += Length;
    }
}

void PutCharacter(const char *Bytes, int Length) {
    Append(Bytes, static_cast<std::size_t>(Length));
    if (!IsTerminal) return;  // a pipe or file has no columns and no line to redraw
    Remember(Bytes, Length);
    FollowScreenChanges();
    ++Cursor.Column;
    WrapAtTheEdge();
}

void PutCharacters(const char *Bytes, int Length) {
    if (!IsTerminal) {
        Append(Bytes, static_cast<std::size_t>(Length));
        return;
    }
    std::mbstate_t State{};
    for (int Start = 0; Start < Length;) {
        const auto Run = static_cast<int>(PrintableAsciiRun(Bytes + Start, static_cast<std::size_t>(Length - Start)));
        if (Run > 0) {
            PutPrintableAscii(Bytes + Start, Run);
            Start += Run;
            continue;
        }
        const std::size_t Size = std::mbrlen(Bytes + Start, static_cast<std::size_t>(Length - Start), &State);
        int Taken = static_cast<int>(Size);
        if (Size == 0 || Size > static_cast<std::size_t>(MB_LEN_MAX)) {  // no character: one byte as one
            Taken = 1;
            State = std::mbstate_t{};
        }
        PutCharacter(Bytes + Start, Taken);
        Start += Taken;
    }
}

namespace {

// Sixteen bytes at a time, in the vectors the compiler has for the
// architecture (SSE2 on amd64, NEON on arm64, words where there are none).
using Chunk = unsigned char __attribute__((vector_size(16)));

// All ones in each lane whose byte is not printable ASCII: b - 0x20,
// unsigned, is 0x5F or more.
auto OutsideLanes(const char *Bytes) {
    Chunk Lanes;
    std::memcpy(&Lanes, Bytes, sizeof Lanes);
    return (Lanes - 0x20) >= 0x5F;
}

template <typename Lanes>
bool AnySet(Lanes Set) {
    std::uint64_t Halves[2];
    static_assert(sizeof Set == sizeof Halves);
    std::memcpy(Halves, &Set, sizeof Halves);
    return (Halves[0] | Halves[1]) != 0;
}

}  // namespace

std::size_t PrintableAsciiRun(const char *Bytes, std::size_t Length) {
    // Sixty-four bytes at a time while they are all in the run, then
    // sixteen, then one: a vector scan never looks past Length.
    constexpr std::size_t Block = 4 * sizeof(Chunk);
    std::size_t Run = 0;
    for (; Length - Run >= Block; Run += Block) {
        const char *At = Bytes + Run;
        if (AnySet(OutsideLanes(At) | OutsideLanes(At + 16) | OutsideLanes(At + 32) | OutsideLanes(At + 48))) break;
    }
    for (; Length - Run >= sizeof(Chunk) && !AnySet(OutsideLanes(Bytes + Run)); Run += sizeof(Chunk)) {
    }
    while (Run < Length && IsPrintableAscii(Bytes[Run])) ++Run;
    return Run;
}

namespace {

// Text of a column a character, a row's part at a time: Part(Bytes, Length,
// Room, Columns) gives how many of the bytes fill at most Room columns, and
// how many columns they fill.
template <typename PartFunction>
void PutInRows(const char *Bytes, int Length, PartFunction Part) {
    if (!IsTerminal) {
        Append(Bytes, static_cast<std::size_t>(Length));
        return;
    }
    FollowScreenChanges();
    Remember(Bytes, Length);
    while (Length > 0) {
        int Columns = 0;
        const int Taken = Part(Bytes, Length, ScreenWidth - Cursor.Column, Columns);
        Append(Bytes, static_cast<std::size_t>(Taken));
        Cursor.Column += Columns;
        Bytes += Taken;
        Length -= Taken;
        WrapAtTheEdge();
    }
}

}  // namespace

// Its characters counted by their first bytes.
void PutOneColumnUtf8(const char *Bytes, int Length) {
    PutInRows(Bytes, Length, [](const char *Text, int Left, int Room, int &Columns) {
        int Taken = 0;
        for (; Taken < Left; ++Taken) {
            if ((static_cast<unsigned char>(Text[Taken]) & 0xC0U) == 0x80U) continue;  // within a character
            if (Columns >= Room) break;
            ++Columns;
        }
        return Taken;
    });
}

// A byte a column, with no look at any character.
void PutPrintableAscii(const char *Bytes, int Length) {
    PutInRows(Bytes, Length, [](const char * /*Text*/, int Left, int Room, int &Columns) {
        Columns = std::clamp(Room, 1, Left);
        return Columns;
    });
}

void PutLineBreak() {
    Append("\r\n", 2);
    if (!IsTerminal) return;
    KeepEndedLine();
    Cursor.Column = 0;
    NextRow();
    StartLine();
}

void PutNumber(long Value, int Width) {
    constexpr std::size_t FieldSize = MaxFieldWidth + 24;
    if (!IsTerminal && Pending + FieldSize <= BufferSize) {  // no columns to count: the field is formed in place
        Pending += static_cast<std::size_t>(FormatNumber(Value, Width, Buffer + Pending));
        return;
    }
    char Field[FieldSize];
    PutPrintableAscii(Field, FormatNumber(Value, Width, Field));
}

void PutClearScreen() {
    if (!IsTerminal || Terminal.Clear == nullptr) return;
    PutCapability(Terminal.Clear);
    StartFromTheTop();
}

void StartRowAgain() {
    if (!IsTerminal) return;
    FollowScreenChanges();
    OwnRowsFromTop = false;
    PutCapability(Terminal.CarriageReturn);
    PutCapability(Terminal.ClearToEnd);
    Cursor.Column = 0;
    StartLine();
}

void BackToLineStart() {
    EraseBackTo(LineStart);
    StartLine();
}

int ColumnsOf(const char *Bytes, int Length) {
    std::mbstate_t State{};
    int Columns = 0;
    for (int Start = 0; Start < Length; ++Columns) {
        const std::size_t Size = std::mbrlen(Bytes + Start, static_cast<std::size_t>(Length - Start), &State);
        if (Size == 0 || Size > static_cast<std::size_t>(MB_LEN_MAX)) {
            ++Start;
            State = std::mbstate_t{};
        } else {
            Start += static_cast<int>(Size);
        }
    }
    return Columns;
}

bool RepaintFromTop(int LineColumns) {
    FollowScreenChanges();
    if (!CanRepaint() || !OwnRowsFromTop || !EarlierLinesComplete) return false;
    static char Lines[EarlierLinesCapacity];
    const int Length = EarlierLinesLength;
    std::memcpy(Lines, EarlierLines, static_cast<std::size_t>(Length));
    // The rows it takes at the width now, the line's own last: those above
    // the last ScreenHeight are not written.
    long Rows = RowsOf(LineColumns);
    for (int Start = 0; Start < Length;) {
        const auto *End =
            static_cast<const char *>(std::memchr(Lines + Start, '\n', static_cast<std::size_t>(Length - Start)));
        Rows += RowsOf(ColumnsOf(Lines + Start, static_cast<int>(End - Lines) - Start));
        Start = static_cast<int>(End - Lines) + 1;
    }
    PutCapability(Terminal.Home);
    StartFromTheTop();
    HiddenRows = std::max(Rows - ScreenHeight, 0L);
    TopRow = HiddenRows;
    for (int Start = 0; Start < Length;) {
        const auto *End =
            static_cast<const char *>(std::memchr(Lines + Start, '\n', static_cast<std::size_t>(Length - Start)));
        const int Ended = static_cast<int>(End - Lines);
        PutCharacters(Lines + Start, Ended - Start);
        PutCapability(Terminal.ClearToEnd);  // what the row held before
        PutLineBreak();
        Start = Ended + 1;
    }
    return true;
}

bool MoveAllIntoHistory(int LineColumns) {
    FollowScreenChanges();
    if (!CanRepaint()) return false;
    for (int Row = 0; Row < ScreenHeight; ++Row) Append("\r\n", 2);
    if (!EarlierLinesComplete) EarlierLinesLength = 0;  // what is left of them went with the rest
    EarlierLinesComplete = true;
    OwnRowsFromTop = true;
    return RepaintFromTop(LineColumns);
}

void FinishRepaint() {
    HiddenRows = 0;
    PutCapability(Terminal.ClearBelow);
}

ScreenPosition CursorPosition() { return ScreenPosition{Cursor.Row, Cursor.Column, LineSoFarLength}; }

int CopyLineSoFar(char *Into, int Capacity) {
    if (LineSoFarLength < 0 || LineSoFarLength > Capacity) return -1;
    std::memcpy(Into, LineSoFar, static_cast<std::size_t>(LineSoFarLength));
    return LineSoFarLength;
}

bool EraseBackTo(ScreenPosition Position) {
    if (!IsTerminal) return true;
    if (OwnRowsFromTop && Position.Row < TopRow && CanRepaint()) return false;  // scrolled off: see RepaintFromTop
    LineSoFarLength = Position.LineBytes;
    if (!CanEraseRows()) {
        // Without the terminal's help only what stands on the cursor's row
        // can be taken back; the cursor stays on that row.
        const int Back = Position.Row == Cursor.Row ? Position.Column : 0;
        for (; Cursor.Column > Back; --Cursor.Column) Append("\b \b", 3);
        return true;
    }
    // Each row below the position's is cleared whole on the way up, whatever
    // column the cursor comes to it in.
    while (Cursor.Row > Position.Row) {
        MoveToColumn(0);
        PutCapability(Terminal.ClearToEnd);
        PutCapability(Terminal.CursorUp, 1);
        --Cursor.Row;
    }
    MoveToColumn(Position.Column);
    PutCapability(Terminal.ClearToEnd);
    return true;
}

bool CanEraseRows() { return IsTerminal && CanEraseOnScreen() && Terminal.CursorUp != nullptr; }

void EndRow() {
    if (!IsTerminal) return;
    FollowScreenChanges();
    if (Cursor.Column != 0) PutLineBreak();
}

bool Flush() {
    const bool Written = WriteAll(Buffer, Pending);
    Pending = 0;
    if (IsTerminal && Written) NoteRowStarted(Cursor.Column != 0);
    return Written;
}

bool OutputHeld() { return Pending > 0 || WriteFailed; }

bool OutputFailed() { return WriteFailed; }

void DropPending() {
    Pending = 0;
    WriteFailed = false;
}

CharacterShown HowShown(wchar_t Decoded, const char *Bytes, int Length) {
    if (std::iswprint(static_cast<std::wint_t>(Decoded)) == 0 || wcwidth(Decoded) != 1) return CharacterShown::Not;
    const bool HasC1Byte = std::any_of(Bytes, Bytes + Length, [](char Byte) {
        const auto Code = static_cast<unsigned char>(Byte);
        return Code >= 0x80 && Code <= 0x9F;
    });
    if (!HasC1Byte || std::iswalpha(static_cast<std::wint_t>(Decoded)) != 0) return CharacterShown::AsItself;
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? CharacterShown::AsItself : CharacterShown::AsQuestionMark;
}

int FormatNumber(long Value, int Width, char *Field) {
    const bool Negative = Value < 0;
    unsigned long Magnitude = Negative ? 0UL - static_cast<unsigned long>(Value) : static_cast<unsigned long>(Value);
    int Count = Negative ? 2 : 1;
    for (unsigned long Rest = Magnitude / 10; Rest != 0; Rest /= 10) ++Count;
    const int Length = std::max(std::min(Width, MaxFieldWidth), Count);
    // Blanks first: a field of up to 8 in one store (Field has room for
    // more than the field), then the digits and the sign from the right.
    if (Length <= 8) {
        std::memset(Field, ' ', 8);
    } else {
        std::memset(Field, ' ', static_cast<std::size_t>(Length));
    }
    int At = Length;
    do {
        Field[--At] = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude != 0);
    if (Negative) Field[--At] = '-';
    return Length;
}

}  // namespace console
