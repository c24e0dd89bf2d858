// Plain lines: the line built from the bytes the input sources give, kept
// for the length reader and echoed, and the final key from the same input.
#include "console/plain_lines.h"

#include <algorithm>

#include "console/byte_input.h"
#include "console/input_sources.h"
#include "console/output_buffer.h"
#include "console/plain_echo.h"
#include "console/screen.h"

namespace console {
namespace {

// The line as it is read: echoed, and kept for the length reader.
struct PlainLine {
    EchoState Echoed;
    bool HeldReturn;  // a CR at the end of the bytes so far, perhaps part of the line end
};

// The first InLine bytes looked at, all of the line; a CR at their end
// waits to see whether an LF follows.
void AddLinePart(PlainLine &Read, std::size_t InLine) {
    if (Read.HeldReturn && InLine > 0) EchoBytes(Read.Echoed, "\r", 1);
    Read.HeldReturn = InLine > 0 && LookedAt()[InLine - 1] == '\r';
    const std::size_t Echoed = Read.HeldReturn ? InLine - 1 : InLine;
    EchoBytes(Read.Echoed, LookedAt(), Echoed, std::min(PrintableLookedAt(), Echoed));
}

// A CR before the LF is part of the line end; one at the end of the input is not.
void FinishLine(PlainLine &Read, bool InputEnded) {
    if (InputEnded && Read.HeldReturn) EchoBytes(Read.Echoed, "\r", 1);
    FinishEcho(Read.Echoed);
}

}  // namespace

LineOutcome ReadPlainLine(int Fd, InputLine &Line, LineShown Shown) {
    Line.Length = 0;
    const bool Echoed = Shown == LineShown::Echoed;
    PlainLine Read{{{}, {}, 0, &Line, Echoed}, false};
    bool Any = false;
    bool InputEnded = false;
    for (bool Ended = false; !Ended;) {
        const int Got = LookAtInput(Fd);
        if (Got == ByteReadFailed) return LineOutcome::ReadError;
        if (Got == ByteWriteFailed) return LineOutcome::WriteFailed;
        InputEnded = Got == EndOfBytes;
        if (InputEnded && !Any) return LineOutcome::EndOfInput;
        if (InputEnded) break;
        const long Part = TakeLinePart(Ended);
        if (Part == ByteWriteFailed) return LineOutcome::WriteFailed;
        if (Part < 0) return LineOutcome::ReadError;
        Any = Any || Part > 0;
        AddLinePart(Read, Ended ? static_cast<std::size_t>(Part) - 1 : static_cast<std::size_t>(Part));
        if (OutputFailed()) return LineOutcome::WriteFailed;
    }
    FinishLine(Read, InputEnded);
    if (Echoed) {
        PutLineBreak();
    } else {
        NoteLineEndShown();
    }
    return Flush() ? LineOutcome::Entered : LineOutcome::WriteFailed;
}

int ReadPlainKey(int Fd) {
    // A message is read whole: the key is its first byte.
    if (KindOfInput(Fd) == SourceKind::Messages) {
        const int Got = LookAtInput(Fd);
        if (Got < 0) return Got;
    }
    return ReadPlainByte(Fd);
}

void ForgetPlainInput() {
    ForgetSource();
    ForgetInput();
}

}  // namespace console
