#include "console/keys.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "console/byte_input.h"
#include "console/charset.h"

namespace console {
namespace {

constexpr int EscapeByte = 0x1B;
constexpr int BellByte = 0x07;

int EscapeWait = DefaultEscapeWaitMilliseconds;
int KeptByte = -1;  // read, but the start of the next key

Key Simple(KeyCode Code) { return Key{Code, {}, 0}; }

// A failed read, or a read of nothing from a terminal in key mode (it is
// gone); or the held-back echo could not be written before a wait.
Key Failure(int Outcome) { return Simple(Outcome == ByteWriteFailed ? KeyCode::WriteFailed : KeyCode::ReadError); }

// The next byte of the key, the one kept from the last key first.
int NextByte(int Fd, Deadline Until) {
    if (KeptByte >= 0) {
        const int Byte = KeptByte;
        KeptByte = -1;
        return Byte;
    }
    return ReadByte(Fd, Until);
}

// The next byte of a key that has begun, within the Esc wait from now: a
// signal neither cuts the key short nor makes the wait start again.
int ReadMore(int Fd) {
    const Deadline Until = DeadlineAfter(EscapeWait);
    int Byte = ByteInterrupted;
    while (Byte == ByteInterrupted) Byte = NextByte(Fd, Until);
    return Byte;
}

// The next byte of a character that has begun, however late it comes: a
// slow link may split a character that the terminal sent in one write. A
// byte that cannot continue it ends it, and begins the next key.
int ReadRestOfCharacter(int Fd) {
    int Byte = ByteInterrupted;
    while (Byte == ByteInterrupted) Byte = NextByte(Fd, NoDeadline);
    return Byte;
}

bool IsParameter(int Byte) { return Byte >= 0x30 && Byte <= 0x3F; }
bool IsIntermediate(int Byte) { return Byte >= 0x20 && Byte <= 0x2F; }
bool IsFinal(int Byte) { return Byte >= 0x40 && Byte <= 0x7E; }

// The rest of a key whose bytes have ended early: the last byte read, where it
// cannot belong to the key, begins the next one.
void KeepUnless(int Byte, bool Belongs) {
    if (Byte >= 0 && !Belongs) KeptByte = Byte;
}

// Out of line, as ReadAfterEscape: the common key, printable ASCII, then
// costs NextKey no saved registers.
[[gnu::noinline]] Key ReadCharacter(int Fd, int First) {
    Key Result{KeyCode::Character, {}, 0};
    std::mbstate_t State{};
    int Byte = First;
    for (;;) {
        Result.Bytes[Result.Length++] = static_cast<char>(Byte);
        wchar_t Wide = 0;
        const char Last = Result.Bytes[Result.Length - 1];
        const std::size_t Decoded = std::mbrtowc(&Wide, &Last, 1, &State);
        if (Decoded == static_cast<std::size_t>(-2) && Result.Length < MB_LEN_MAX) {
            Byte = ReadRestOfCharacter(Fd);
            if (Byte >= 0) continue;
        }
        if (Decoded == static_cast<std::size_t>(-1) || Decoded == static_cast<std::size_t>(-2)) {
            // Bytes that are no character of the charset stand for one
            // unknown character; a byte that could not continue the ones
            // before it is the start of the next key.
            if (Decoded == static_cast<std::size_t>(-1) && Result.Length > 1) KeptByte = Byte;
            Result.Bytes[0] = '?';
            Result.Length = 1;
            return Result;
        }
        const CharacterShown Shown = HowShown(Wide, Result.Bytes, Result.Length);
        if (Shown == CharacterShown::Not) return Simple(KeyCode::Ignored);
        if (Shown == CharacterShown::AsQuestionMark) {
            Result.Bytes[0] = '?';
            Result.Length = 1;
        }
        return Result;
    }
}

// The mouse report of the old X10 form, left on by a program before this
// one: "ESC [ M" and three raw bytes, the button and the position.
constexpr int MouseReportBytes = 3;

// CSI: parameter bytes, intermediate bytes, one final byte. The Linux
// console's F1 to F5 are "ESC [ [" and a letter; an X10 mouse report is
// "ESC [ M" and three bytes of any value (a terminal sends no key as
// "ESC [ M").
void SkipControlSequence(int Fd) {
    int Byte = ReadMore(Fd);
    if (Byte == '[') {
        ReadMore(Fd);
        return;
    }
    if (Byte == 'M') {
        for (int Read = 0; Read < MouseReportBytes && Byte >= 0; ++Read) Byte = ReadMore(Fd);
        return;
    }
    while (IsParameter(Byte)) Byte = ReadMore(Fd);
    while (IsIntermediate(Byte)) Byte = ReadMore(Fd);
    KeepUnless(Byte, IsFinal(Byte));
}

// SS3: optional parameters (a modifier, as in "ESC O 5 A"), one final byte.
void SkipSingleShift(int Fd) {
    int Byte = ReadMore(Fd);
    while (IsParameter(Byte)) Byte = ReadMore(Fd);
    KeepUnless(Byte, IsFinal(Byte));
}

// OSC, DCS, SOS, PM and APC: a string up to BEL or ST ("ESC \").
void SkipControlString(int Fd) {
    for (int Byte = ReadMore(Fd); Byte >= 0 && Byte != BellByte; Byte = ReadMore(Fd)) {
        if (Byte != EscapeByte) continue;
        Byte = ReadMore(Fd);
        KeepUnless(Byte, Byte == '\\');
        return;
    }
}

// After Esc, the structure terminals send (ECMA-48) decides how many bytes
// are one key: CSI and SS3 for keys, the control strings for replies. Any
// other byte, or silence within the wait, means the Esc key itself; the byte
// begins the next key, as when a multiplexer or a fast typist sends Esc and
// the next key together.
[[gnu::noinline]] Key ReadAfterEscape(int Fd) {
    const int Second = ReadMore(Fd);
    if (Second == ByteTimedOut) return Simple(KeyCode::Escape);
    if (Second < 0) return Failure(Second);
    switch (Second) {
        case '[': SkipControlSequence(Fd); break;
        case 'O': SkipSingleShift(Fd); break;
        case ']':
        case 'P':
        case 'X':
        case '^':
        case '_': SkipControlString(Fd); break;
        default: KeptByte = Second; return Simple(KeyCode::Escape);
    }
    return Simple(KeyCode::Ignored);
}

}  // namespace

int EscapeWaitFrom(const char *Text) {
    if (Text == nullptr || *Text == '\0') return DefaultEscapeWaitMilliseconds;
    long Value = 0;
    for (const char *Digit = Text; *Digit != '\0'; ++Digit) {
        if (*Digit < '0' || *Digit > '9') return DefaultEscapeWaitMilliseconds;
        Value = Value * 10 + (*Digit - '0');
        if (Value > LongestEscapeWaitMilliseconds) return DefaultEscapeWaitMilliseconds;
    }
    return static_cast<int>(Value);
}

// NOLINTNEXTLINE(concurrency-mt-unsafe): read once at start, before anything could change the environment
void SetEscapeWaitFromEnvironment() { EscapeWait = EscapeWaitFrom(std::getenv("ESCDELAY")); }

int EscapeWaitMilliseconds() { return EscapeWait; }

bool KeyBegun() { return KeptByte >= 0; }

Key NextKey(int Fd) {
    const int First = NextByte(Fd, NoDeadline);
    if (First == ByteInterrupted) return Simple(KeyCode::Interrupted);
    if (First < 0) return Failure(First);
    if (First == EscapeByte) return ReadAfterEscape(Fd);
    if (First == '\r' || First == '\n') return Simple(KeyCode::Enter);
    if (First == 0x7F || First == '\b') return Simple(KeyCode::Backspace);
    if (First < 0x20) return Simple(KeyCode::Ignored);
    // Printable ASCII is itself, of one column, in every charset the
    // program takes: no decoding needed.
    if (First < 0x7F) return Key{KeyCode::Character, {static_cast<char>(First)}, 1};
    return ReadCharacter(Fd, First);
}

}  // namespace console
