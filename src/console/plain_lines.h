// Lines from a pipe, a file, or a terminal that the line editor does not
// serve: read whole, however long, and echoed as they come.
#pragma once

#include "console/input_line.h"

namespace console {

// Reads the next line from Fd into Line (see InputLine) and echoes it with
// a line break (see EchoBytes). The line ends at LF, or at the end of input
// after at least one byte; a CR just before the LF belongs to the line end.
// No byte past the line is taken where a later reader could have it (see
// LookAtInput for each kind of input): a file is read at its offset without
// moving it, a pipe copied with tee and a stream socket peeked at before
// exactly the line's bytes are taken; the rest of a message is held for the
// program's own next reads; anything else is read a byte at a time.
// Echoed: how the line is shown; ShownElsewhere: someone else shows it and
// its line end (see TypingShownElsewhere), and it is only kept.
enum class LineShown { Echoed, ShownElsewhere };
LineOutcome ReadPlainLine(int Fd, InputLine &Line, LineShown Shown = LineShown::Echoed);

// The final key from the same input: one byte, the first of the bytes held
// and of a whole message where the input is read a message at a time; as
// ReadPlainByte gives it.
int ReadPlainKey(int Fd);

// Forgets what is known of the input, for a new one on the same descriptor
// (the tests' sources, one after another).
void ForgetPlainInput();

}  // namespace console
