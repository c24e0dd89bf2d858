// The echo of piped bytes, a character at a time as the charset decodes them.
#include "console/plain_echo.h"

#include <cwctype>

#include "console/charset.h"
#include "console/screen.h"

namespace console {
namespace {

void EchoBlank() { PutCharacter(" ", 1); }

// One byte of a character beyond ASCII, or a byte that is no character.
void EchoBeyondAscii(EchoState &Line, char Byte) {
    for (;;) {
        wchar_t Wide = 0;
        const std::size_t Decoded = std::mbrtowc(&Wide, &Byte, 1, &Line.State);
        const bool StartedBefore = Line.PendingLength > 0;
        Line.Pending[Line.PendingLength++] = Byte;
        if (Decoded == static_cast<std::size_t>(-2) && Line.PendingLength < MB_LEN_MAX) return;
        const bool Complete = Decoded != static_cast<std::size_t>(-1) && Decoded != static_cast<std::size_t>(-2);
        const int Length = Line.PendingLength;
        Line.State = std::mbstate_t{};
        Line.PendingLength = 0;
        if (!Complete && StartedBefore) {
            // A byte that cannot continue the character before it ends that
            // one as unknown, and may begin a character of its own.
            PutCharacter("?", 1);
            continue;
        }
        if (Complete && std::iswcntrl(static_cast<std::wint_t>(Wide)) != 0) {
            EchoBlank();
        } else if (Complete && HowShown(Wide, Line.Pending, Length) == CharacterShown::AsItself) {
            PutCharacter(Line.Pending, Length);
        } else {
            PutCharacter("?", 1);
        }
        return;
    }
}

}  // namespace

void FinishEcho(EchoState &Line) {
    if (Line.PendingLength > 0) PutCharacter("?", 1);
    Line.PendingLength = 0;
    Line.State = std::mbstate_t{};
}

void EchoBytes(EchoState &Line, const char *Bytes, std::size_t Length) {
    for (std::size_t Position = 0; Position < Length;) {
        const std::size_t Run = PrintableAsciiRun(Bytes + Position, Length - Position);
        if (Run > 0) {
            FinishEcho(Line);
            PutPrintableAscii(Bytes + Position, static_cast<int>(Run));
            Position += Run;
        } else if (static_cast<unsigned char>(Bytes[Position]) >= 0x80) {
            EchoBeyondAscii(Line, Bytes[Position++]);
        } else {
            FinishEcho(Line);
            EchoBlank();
            ++Position;
        }
    }
}

}  // namespace console
