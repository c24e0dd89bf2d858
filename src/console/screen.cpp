// Everything the program sends to a terminal:
//   - text characters, in the charset of the user's locale (UTF-8 where it is
//     plain ASCII or iconv cannot reach it), "?" for any it lacks;
//   - CR LF for a line break (the terminal's own CR before LF is off), and
//     after the final key where the cursor is not at a row's start;
//   - nothing where a row fills: the terminal wraps it into the next by
//     itself (am), so that a terminal that rewraps its rows on a resize
//     rewraps the line as one. Where it defers that wrap until the next
//     character comes (xenl), " \r" makes the wrap happen before anything
//     but a character is sent; where it has no automatic margins, or no
//     terminfo entry, CR LF breaks the row;
//   - from the terminfo entry: clear, at the start; home, el and ed to write
//     the rows from the top again after a resize; and for taking typed text
//     back and drawing it again cub1, el, hpa (cr and cuf where there is no
//     hpa), cr and the parameterised cuu (cuu1 may be a reverse index that
//     scrolls);
//   - BS blank BS to take back a character on the same row, on a terminal
//     whose entry lacks what moving and clearing as above needs.
// Where stdout is not a terminal it gets the text and CR LF, nothing else.
#include "console/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

#include "console/charset.h"
#include "console/formatters.h"
#include "console/output_buffer.h"
#include "console/terminal_mode.h"
#include "console/terminfo.h"

namespace console {
namespace {

constexpr int DefaultWidth = 80;
constexpr int DefaultHeight = 24;
constexpr int EarlierLinesCapacity = 4096;

// What the program knows of the screen, all of it zero at the start (the
// size is read when stdout is a terminal), so that it costs a piped run
// nothing.
struct ScreenState {
    bool IsTerminal{};
    int Width{};
    int Height{};
    ScreenChanges ChangesFollowed{};
    ScreenPosition Cursor{};
    // The cursor is at the start of the row after a full one, but the
    // terminal still holds it at that row's end, its wrap deferred (xenl).
    bool WrapPending{};
    Capabilities Terminal{};
    // While OwnRowsFromTop holds, rows are counted from the first row of the
    // program's (Cursor.Row 0): TopRow is the one that stands at the top of
    // the screen, where the rest has scrolled off above it; HiddenRows, the
    // rows of a repaint that are not written, as they would only scroll off
    // again.
    long TopRow{};
    long HiddenRows{};
    // What was written since the last line break, for the line editor to
    // redraw; its length -1 once it outgrew its buffer.
    int LineSoFarLength{};
    int LineSoFarColumns{};  // the columns its characters take
    ScreenPosition LineStart{};
    char LineSoFar[LineSoFarCapacity]{};
    // The lines ended since the screen was cleared, each with its LF, for
    // RepaintFromTop, while EarlierLinesComplete holds; while OwnRowsFromTop
    // holds too, they and the line so far are all that stands from the top
    // of the screen down to the cursor (no stop has let the shell write
    // since).
    bool EarlierLinesComplete{};
    bool OwnRowsFromTop{};
    int EarlierLinesLength{};
    char EarlierLines[EarlierLinesCapacity]{};
    // The columns of each of them, counted once as it ended, so that a
    // repaint needs no look at their characters.
    int EarlierLineCount{};
    short EarlierLineColumns[EarlierLinesCapacity]{};
} Screen{};

void StartLine() {
    Screen.LineSoFarLength = 0;
    Screen.LineSoFarColumns = 0;
    Screen.LineStart = Screen.Cursor;
}

void KeepEndedLine() {
    if (!Screen.EarlierLinesComplete) return;
    if (Screen.LineSoFarLength < 0 || Screen.EarlierLinesLength + Screen.LineSoFarLength + 1 > EarlierLinesCapacity) {
        Screen.EarlierLinesComplete = false;
        return;
    }
    std::memcpy(Screen.EarlierLines + Screen.EarlierLinesLength, Screen.LineSoFar,
                static_cast<std::size_t>(Screen.LineSoFarLength));
    Screen.EarlierLineColumns[Screen.EarlierLineCount++] = static_cast<short>(Screen.LineSoFarColumns);
    Screen.EarlierLinesLength += Screen.LineSoFarLength;
    Screen.EarlierLines[Screen.EarlierLinesLength++] = '\n';
}

void Remember(const char *Bytes, int Length) {
    if (Screen.LineSoFarLength < 0) return;
    if (Screen.LineSoFarLength + Length > LineSoFarCapacity) {
        Screen.LineSoFarLength = -1;
        return;
    }
    CopyBytes(Screen.LineSoFar + Screen.LineSoFarLength, Bytes, static_cast<std::size_t>(Length));
    Screen.LineSoFarLength += Length;
}

// A row of a repaint that would scroll off is not written.
void Append(const char *Bytes, std::size_t Length) {
    if (Screen.HiddenRows == 0) AppendOutput(Bytes, Length);
}

// Characters wrap a row the terminal holds at its end by themselves.
void AppendText(const char *Bytes, std::size_t Length) {
    Screen.WrapPending = false;
    Append(Bytes, Length);
}

// How a wrap the terminal deferred is made, so that the cursor stands where
// the program counts it, at the start of the next row: where the line goes
// on, a blank wraps the row into the next, and BS goes back over it; where
// the output ends there, CR LF ends the full row as a line of its own.
enum class Wrapped { LineGoesOn, LineEnds };

void SettleTheWrap(Wrapped How = Wrapped::LineGoesOn) {
    if (!Screen.WrapPending) return;
    Screen.WrapPending = false;
    Append(How == Wrapped::LineGoesOn ? " \b" : "\r\n", 2);
}

// tputs's writer: a C function, and this file's own.
extern "C" {
static int AppendForTerminfo(int Byte);
}

extern "C" int AppendForTerminfo(int Byte) {
    const char Character = static_cast<char>(Byte);
    Append(&Character, 1);
    return Byte;
}

constexpr CapabilityOutput ToTheScreen{AppendForTerminfo, Append};

void PutCapability(const char *Capability) {
    SettleTheWrap();
    console::PutCapability(Capability, ToTheScreen);
}

void PutCapability(const char *Capability, int Parameter) {
    SettleTheWrap();
    console::PutCapability(Capability, Parameter, ToTheScreen);
}

// The window's size; where the terminal reports none, the entry's, else
// 80 by 24.
void ReadSize() {
    winsize Size{};
    const bool Reported = ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) == 0;
    if (Reported && Size.ws_col > 0) {
        Screen.Width = Size.ws_col;
    } else {
        Screen.Width = Screen.Terminal.Columns > 0 ? Screen.Terminal.Columns : DefaultWidth;
    }
    if (Reported && Size.ws_row > 0) {
        Screen.Height = Size.ws_row;
    } else {
        Screen.Height = Screen.Terminal.Lines > 0 ? Screen.Terminal.Lines : DefaultHeight;
    }
}

// The size is read again once the window may have changed. After a stop
// the shell has written its own lines, and the cursor stands at the start
// of a row below them (where the line starts again, the rows above are no
// longer the program's: StartRowAgain); a continue that came with no stop
// the program saw changed nothing it knows of.
// A resize or a stop has also ended any wrap the terminal deferred: the
// shell's output, or a repaint from the top, comes next.
void TakeInScreenChanges() {
    const ScreenChanges Now = CountScreenChanges();
    if (Now.Resizes == Screen.ChangesFollowed.Resizes && Now.Resumes == Screen.ChangesFollowed.Resumes) return;
    if (Now.Stops != Screen.ChangesFollowed.Stops) Screen.Cursor.Column = 0;
    if (Now.Stops != Screen.ChangesFollowed.Stops || Now.Resizes != Screen.ChangesFollowed.Resizes)
        Screen.WrapPending = false;
    Screen.ChangesFollowed = Now;
    ReadSize();
}

// The cursor on the next row, and the row at the top of the screen, where
// the screen scrolled.
void NextRow() {
    ++Screen.Cursor.Row;
    if (Screen.HiddenRows > 0) --Screen.HiddenRows;
    if (Screen.Cursor.Row - Screen.TopRow >= Screen.Height) Screen.TopRow = Screen.Cursor.Row - Screen.Height + 1;
}

// At the right edge the cursor goes to the next row at once: the terminal
// wraps there by itself, at once or once the next character comes (see
// SettleTheWrap), or it is given a line break.
void WrapAtTheEdge() {
    if (Screen.Cursor.Column < Screen.Width) return;
    if (!Screen.Terminal.AutoMargins) Append("\r\n", 2);
    Screen.WrapPending = Screen.Terminal.AutoMargins && Screen.Terminal.DeferredWrap && Screen.HiddenRows == 0;
    Screen.Cursor.Column = 0;
    NextRow();
}

void MoveToColumn(int Column) {
    if (Column == Screen.Cursor.Column) return;
    if (Column == Screen.Cursor.Column - 1 && Screen.Terminal.CursorLeft != nullptr) {
        PutCapability(Screen.Terminal.CursorLeft);
    } else if (Screen.Terminal.ColumnAddress != nullptr) {
        PutCapability(Screen.Terminal.ColumnAddress, Column);
    } else {
        PutCapability(Screen.Terminal.CarriageReturn);
        if (Column > 0) PutCapability(Screen.Terminal.CursorRight, Column);
    }
    Screen.Cursor.Column = Column;
}

// The screen from its top: no row above the first is the program's.
void StartFromTheTop() {
    Screen.Cursor = ScreenPosition{0, 0, 0, 0};
    StartLine();
    Screen.EarlierLinesLength = 0;
    Screen.EarlierLineCount = 0;
    Screen.EarlierLinesComplete = true;
    Screen.OwnRowsFromTop = true;
    Screen.TopRow = 0;
    Screen.HiddenRows = 0;
}

// The rows a line of so many columns takes, the cursor's row after it
// included.
long RowsOf(int Columns) { return Columns / std::max(Screen.Width, 1) + 1; }

// A repaint needs to go home, and to clear what is left of a row and below.
bool CanRepaint() {
    return Screen.IsTerminal && Screen.Terminal.Home != nullptr && Screen.Terminal.ClearToEnd != nullptr &&
           Screen.Terminal.ClearBelow != nullptr;
}

bool CanEraseOnScreen() {
    return Screen.Terminal.ClearToEnd != nullptr && Screen.Terminal.CarriageReturn != nullptr &&
           (Screen.Terminal.ColumnAddress != nullptr || Screen.Terminal.CursorRight != nullptr);
}

}  // namespace

// A pipe or file leaves the state as it starts, so that its pages are never
// written.
void StartScreen(bool StdoutIsTerminal) {
    if (!StdoutIsTerminal) return;
    Screen.IsTerminal = true;
    Screen.Terminal = ReadCapabilities();
    Screen.ChangesFollowed = CountScreenChanges();
    ReadSize();
}

void PutCharacter(const char *Bytes, int Length) {
    AppendText(Bytes, static_cast<std::size_t>(Length));
    if (!Screen.IsTerminal) return;  // a pipe or file has no columns and no line to redraw
    Remember(Bytes, Length);
    TakeInScreenChanges();
    ++Screen.Cursor.Column;
    ++Screen.LineSoFarColumns;
    WrapAtTheEdge();
}

void PutCharacters(const char *Bytes, int Length) {
    if (!Screen.IsTerminal) {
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
        const int Taken = CharacterLength(Bytes + Start, Length - Start, State);
        PutCharacter(Bytes + Start, Taken);
        Start += Taken;
    }
}

void PutCharactersOfColumns(const char *Bytes, int Length, int Columns) {
    if (!Screen.IsTerminal || !Screen.Terminal.AutoMargins || Screen.HiddenRows > 0 || Length == 0) {
        PutCharacters(Bytes, Length);
        return;
    }
    // As a character at a time would leave it: each full row wrapped, the
    // last one's wrap deferred where the terminal defers it.
    TakeInScreenChanges();
    Remember(Bytes, Length);
    AppendText(Bytes, static_cast<std::size_t>(Length));
    const int Width = std::max(Screen.Width, 1);
    const long Reached = Screen.Cursor.Column + static_cast<long>(Columns);
    for (long Row = 0; Row < Reached / Width; ++Row) NextRow();
    Screen.Cursor.Column = static_cast<int>(Reached % Width);
    Screen.LineSoFarColumns += Columns;
    Screen.WrapPending = Reached >= Width && Screen.Cursor.Column == 0 && Screen.Terminal.DeferredWrap;
}

namespace {

// Text of a column a character, a row's part at a time: Part(Bytes, Length,
// Room, Columns) gives how many of the bytes fill at most Room columns, and
// how many columns they fill.
template <typename PartFunction>
void PutInRows(const char *Bytes, int Length, PartFunction Part) {
    if (!Screen.IsTerminal) {
        Append(Bytes, static_cast<std::size_t>(Length));
        return;
    }
    TakeInScreenChanges();
    Remember(Bytes, Length);
    while (Length > 0) {
        int Columns = 0;
        const int Taken = Part(Bytes, Length, Screen.Width - Screen.Cursor.Column, Columns);
        AppendText(Bytes, static_cast<std::size_t>(Taken));
        Screen.Cursor.Column += Columns;
        Screen.LineSoFarColumns += Columns;
        Bytes += Taken;
        Length -= Taken;
        WrapAtTheEdge();
    }
}

// UTF-8 of characters one column wide each, as the program's own texts
// are: its characters counted by their first bytes.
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

}  // namespace

// A byte a column, with no look at any character.
void PutPrintableAscii(const char *Bytes, int Length) {
    PutInRows(Bytes, Length, [](const char * /*Text*/, int Left, int Room, int &Columns) {
        Columns = std::min(std::max(Room, 1), Left);  // not clamp, whose check needs the C++ runtime
        return Columns;
    });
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
        PutCharacter(Converted, ConvertCharacter(Next, Length, Converted));
        Next += Length;
    }
}

// A full row before the break ends as a line of its own, and the break
// leaves the row after it empty, as it would stand had the row wrapped.
void PutLineBreak() {
    SettleTheWrap(Wrapped::LineEnds);
    Append("\r\n", 2);
    if (!Screen.IsTerminal) return;
    KeepEndedLine();
    Screen.Cursor.Column = 0;
    NextRow();
    StartLine();
}

void NoteLineEndShown() {
    if (!Screen.IsTerminal) return;
    Screen.WrapPending = false;
    KeepEndedLine();
    Screen.Cursor.Column = 0;
    NextRow();
    StartLine();
}

namespace {

// A field put through the row accounting, as any text is.
[[gnu::noinline]] void PutNumberInRows(long Value, int Width) {
    char Field[NumberFieldSize];
    PutPrintableAscii(Field, FormatNumber(Value, Width, Field));
}

}  // namespace

void PutNumber(long Value, int Width) {
    // With no columns to count, the field is formed in place where it fits.
    if (char *Room = Screen.IsTerminal ? nullptr : OutputRoom(NumberFieldSize); Room != nullptr) {
        CommitOutput(static_cast<std::size_t>(FormatNumber(Value, Width, Room)));
    } else {
        PutNumberInRows(Value, Width);
    }
}

void PutClearScreen() {
    if (!Screen.IsTerminal || Screen.Terminal.Clear == nullptr) return;
    PutCapability(Screen.Terminal.Clear);
    StartFromTheTop();
}

void StartRowAgain() {
    if (!Screen.IsTerminal) return;
    TakeInScreenChanges();
    Screen.OwnRowsFromTop = false;
    PutCapability(Screen.Terminal.CarriageReturn);
    PutCapability(Screen.Terminal.ClearToEnd);
    Screen.Cursor.Column = 0;
    StartLine();
}

void BackToLineStart() {
    EraseBackTo(Screen.LineStart);
    StartLine();
}

bool RepaintFromTop(int LineColumns) {
    TakeInScreenChanges();
    if (!CanRepaint() || !Screen.OwnRowsFromTop || !Screen.EarlierLinesComplete) return false;
    // Copies, as writing the lines again keeps them again; static, so that
    // a run that never repaints never touches their pages, and the stack
    // stays small.
    static char Lines[EarlierLinesCapacity];
    static short Columns[EarlierLinesCapacity];
    const int Length = Screen.EarlierLinesLength;
    const int Count = Screen.EarlierLineCount;
    std::memcpy(Lines, Screen.EarlierLines, static_cast<std::size_t>(Length));
    std::memcpy(Columns, Screen.EarlierLineColumns, static_cast<std::size_t>(Count) * sizeof Columns[0]);
    // The rows it takes at the width now, the line's own last: those above
    // the window's last Height rows are not written.
    long Rows = RowsOf(LineColumns);
    for (int Line = 0; Line < Count; ++Line) Rows += RowsOf(Columns[Line]);
    // The top row erased from its start: a terminal that keeps history and
    // screen as one run of lines (tmux) then no longer takes the history's
    // last row, a piece of the line a narrower window pushed there, for the
    // start of the row written here.
    PutCapability(Screen.Terminal.Home);
    PutCapability(Screen.Terminal.ClearToEnd);
    StartFromTheTop();
    Screen.HiddenRows = std::max(Rows - Screen.Height, 0L);
    Screen.TopRow = Screen.HiddenRows;
    for (int Line = 0, Start = 0; Line < Count; ++Line) {
        const auto *End =
            static_cast<const char *>(std::memchr(Lines + Start, '\n', static_cast<std::size_t>(Length - Start)));
        const int Ended = static_cast<int>(End - Lines);
        PutCharactersOfColumns(Lines + Start, Ended - Start, Columns[Line]);
        PutCapability(Screen.Terminal.ClearToEnd);  // what the row held before
        PutLineBreak();
        Start = Ended + 1;
    }
    return true;
}

bool MoveAllIntoHistory(int LineColumns) {
    TakeInScreenChanges();
    if (!CanRepaint()) return false;
    SettleTheWrap(Wrapped::LineEnds);
    for (int Row = 0; Row < Screen.Height; ++Row) Append("\r\n", 2);
    if (!Screen.EarlierLinesComplete) {  // what is left of them went with the rest
        Screen.EarlierLinesLength = 0;
        Screen.EarlierLineCount = 0;
    }
    Screen.EarlierLinesComplete = true;
    Screen.OwnRowsFromTop = true;
    return RepaintFromTop(LineColumns);
}

void FinishRepaint() {
    Screen.HiddenRows = 0;
    PutCapability(Screen.Terminal.ClearBelow);
}

ScreenPosition CursorPosition() {
    return ScreenPosition{Screen.Cursor.Row, Screen.Cursor.Column, Screen.LineSoFarLength, Screen.LineSoFarColumns};
}

int CopyLineSoFar(char *Into, int Capacity) {
    if (Screen.LineSoFarLength < 0 || Screen.LineSoFarLength > Capacity) return -1;
    std::memcpy(Into, Screen.LineSoFar, static_cast<std::size_t>(Screen.LineSoFarLength));
    return Screen.LineSoFarLength;
}

bool EraseBackTo(ScreenPosition Position) {
    if (!Screen.IsTerminal) return true;
    if (Screen.OwnRowsFromTop && Position.Row < Screen.TopRow && CanRepaint())
        return false;  // scrolled off: see RepaintFromTop
    Screen.LineSoFarLength = Position.LineBytes;
    Screen.LineSoFarColumns = Position.LineColumns;
    if (!CanEraseRows()) {
        // Without the terminal's help only what stands on the cursor's row
        // can be taken back; the cursor stays on that row. No wrap is
        // pending where the cursor has columns to go back over.
        const int Back = Position.Row == Screen.Cursor.Row ? Position.Column : 0;
        for (; Screen.Cursor.Column > Back; --Screen.Cursor.Column) Append("\b \b", 3);
        return true;
    }
    // Each row below the position's is cleared whole on the way up, whatever
    // column the cursor comes to it in.
    while (Screen.Cursor.Row > Position.Row) {
        MoveToColumn(0);
        PutCapability(Screen.Terminal.ClearToEnd);
        PutCapability(Screen.Terminal.CursorUp, 1);
        --Screen.Cursor.Row;
    }
    MoveToColumn(Position.Column);
    PutCapability(Screen.Terminal.ClearToEnd);
    return true;
}

bool CanEraseRows() { return Screen.IsTerminal && CanEraseOnScreen() && Screen.Terminal.CursorUp != nullptr; }

void EndRow() {
    if (!Screen.IsTerminal) return;
    TakeInScreenChanges();
    if (Screen.Cursor.Column != 0) PutLineBreak();
}

bool Flush() {
    const bool Written = WriteOutput();
    if (Screen.IsTerminal && Written) NoteRowStarted(Screen.Cursor.Column != 0);
    return Written;
}

bool FlushForWaiting() {
    SettleTheWrap();
    return Flush();
}

void EndTheOutput() { SettleTheWrap(Wrapped::LineEnds); }

}  // namespace console
