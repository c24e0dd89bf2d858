// The echo of piped bytes, a character at a time as the charset decodes
// them, and the line kept from the same decoding, so that what the echo
// shows as a blank is one for the length reader too.
#include "console/plain_echo.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "console/charset.h"
#include "console/screen.h"

namespace console {
namespace {

// The line from its first character that is not a blank on, up to the size
// of its Text.
void Keep(EchoState &Line, const char *Bytes, std::size_t Length) {
    if (Line.Kept == nullptr) return;
    InputLine &Kept = *Line.Kept;
    if (Kept.Length == 0) {
        while (Length > 0 && IsBlankCode(*Bytes)) {
            ++Bytes;
            --Length;
        }
    }
    const auto Room = sizeof Kept.Text - static_cast<std::size_t>(Kept.Length);
    const std::size_t Taken = std::min(Length, Room);
    std::memcpy(Kept.Text + Kept.Length, Bytes, Taken);
    Kept.Length += static_cast<int>(Taken);
}

void Show(const EchoState &Line, const char *Bytes, int Length) {
    if (Line.Shown) PutCharacter(Bytes, Length);
}

// A control, of one byte or of several: one blank.
void EchoControl(EchoState &Line) {
    Show(Line, " ", 1);
    Keep(Line, " ", 1);
}

// Bytes that are no character, or one no terminal may be given as it is.
void EchoUnknown(EchoState &Line, const char *Bytes, int Length) {
    Show(Line, "?", 1);
    Keep(Line, Bytes, static_cast<std::size_t>(Length));
}

// One byte of a character beyond ASCII, or a byte that is no character.
void EchoBeyondAscii(EchoState &Line, char Byte) {
    for (;;) {
        wchar_t Wide = 0;
        const std::size_t Decoded = std::mbrtowc(&Wide, &Byte, 1, &Line.State);
        if (Decoded == static_cast<std::size_t>(-2) && Line.PendingLength + 1 < MB_LEN_MAX) {
            Line.Pending[Line.PendingLength++] = Byte;
            return;
        }
        const bool Complete = Decoded != static_cast<std::size_t>(-1) && Decoded != static_cast<std::size_t>(-2);
        if (!Complete && Line.PendingLength > 0) {
            // A byte that cannot continue the character before it ends that
            // one as unknown, and may begin a character of its own.
            EchoUnknown(Line, Line.Pending, Line.PendingLength);
            Line.State = std::mbstate_t{};
            Line.PendingLength = 0;
            continue;
        }
        Line.Pending[Line.PendingLength++] = Byte;
        const int Length = Line.PendingLength;
        Line.State = std::mbstate_t{};
        Line.PendingLength = 0;
        if (Complete && std::iswcntrl(static_cast<std::wint_t>(Wide)) != 0) {
            EchoControl(Line);
        } else if (Complete && HowShown(Wide, Line.Pending, Length) == CharacterShown::AsItself) {
            Show(Line, Line.Pending, Length);
            Keep(Line, Line.Pending, static_cast<std::size_t>(Length));
        } else {
            EchoUnknown(Line, Line.Pending, Length);
        }
        return;
    }
}

}  // namespace

void FinishEcho(EchoState &Line) {
    if (Line.PendingLength > 0) EchoUnknown(Line, Line.Pending, Line.PendingLength);
    Line.PendingLength = 0;
    Line.State = std::mbstate_t{};
}

void EchoBytes(EchoState &Line, const char *Bytes, std::size_t Length, std::size_t Printable) {
    for (std::size_t Position = 0; Position < Length;) {
        const std::size_t Run =
            Position == 0 && Printable > 0 ? Printable : PrintableAsciiRun(Bytes + Position, Length - Position);
        if (Run > 0) {
            FinishEcho(Line);
            if (Line.Shown) PutPrintableAscii(Bytes + Position, static_cast<int>(Run));
            Keep(Line, Bytes + Position, Run);
            Position += Run;
        } else if (static_cast<unsigned char>(Bytes[Position]) >= 0x80) {
            EchoBeyondAscii(Line, Bytes[Position++]);
        } else {
            FinishEcho(Line);
            EchoControl(Line);
            ++Position;
        }
    }
}

}  // namespace console
