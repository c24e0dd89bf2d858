// Lines from a pipe, a file, or a terminal that the line editor does not
// serve: read whole, however long, and echoed as they come.
#pragma once

#include "console/keyboard_line.h"

namespace console {

// Reads the next line from Fd into Line (see KeyboardLine) and echoes it with
// a line break. The line ends at LF, or at the end of input after at least one
// byte; a CR just before the LF belongs to the line end. Every control
// character is echoed as a blank, and bytes that are no printable character
// of one column as "?", and so is, outside UTF-8, a character with a byte
// from 0x80 to 0x9F. A regular file whose offset can be moved is read in
// blocks and its offset then put back to just after the line; anything else
// is read a byte at a time, so that no byte past the line is taken.
LineOutcome ReadPlainLine(int Fd, KeyboardLine &Line);

// The final key from the same input: one byte, the first of the bytes held
// and of a whole message where the input is read a message at a time; as
// ReadByte gives it.
int ReadPlainKey(int Fd);

// Forgets what is known of the input, for a new one on the same descriptor
// (the tests' sources, one after another).
void ForgetPlainInput();

}  // namespace console
