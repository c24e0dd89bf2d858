// The echo of a line from a pipe or file, safe on any terminal, and what the
// length reader keeps of it: a character at a time as the user's charset
// decodes it, every control as a blank in both, and shown as "?" any byte
// that is no printable character and any a terminal could take for a
// control (see HowShown).
#pragma once

#include <climits>
#include <cstddef>
#include <cwchar>

#include "console/input_line.h"

namespace console {

// A character that may go on in the next bytes, and the line kept so far.
struct EchoState {
    std::mbstate_t State;
    char Pending[MB_LEN_MAX];  // the bytes of a character not yet complete
    int PendingLength;
    InputLine *Kept;  // the line for the length reader (see InputLine); null where only the echo is wanted
    bool Shown;       // false: kept, not echoed, as someone else shows it
};

// Echoes bytes of a line, printable ASCII passed on in runs, and keeps them
// with each control as one blank; a character whose bytes go on in the next
// call waits for them.
// Printable: how many of the first bytes are known to be printable ASCII.
void EchoBytes(EchoState &Line, const char *Bytes, std::size_t Length, std::size_t Printable = 0);
// Ends the echo of a line: an incomplete character at its end is an
// unknown one, "?", kept as it came.
void FinishEcho(EchoState &Line);

}  // namespace console
