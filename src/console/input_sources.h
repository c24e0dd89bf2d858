// Bytes of a line from the input, never one past the line where a later
// reader could have them: what kind of input it is, how each kind is looked
// at in blocks, and how exactly the line's bytes are then taken from it.
#pragma once

#include <cstddef>

namespace console {

// How a block can be had from the input without taking bytes past the line.
enum class SourceKind {
    File,          // read at the offset without moving it (pread), then take the line's bytes
    Pipe,          // copy what the pipe holds with tee, then take the line's bytes
    StreamSocket,  // look with MSG_PEEK, then take the line's bytes
    Messages,      // a whole message a read, into the bytes held: what follows the line in it is the program's own
    LineTerminal,  // a terminal in canonical mode hands over at most one line per read
    Bytes,         // anything else: a byte at a time
    Unreadable,    // opened for writing only, or of a kind that cannot be told
};

// The kind of the input on Fd, found out at its first look and kept for
// the run: a way to look that is refused, or another reader seen, lasts.
SourceKind KindOfInput(int Fd);
// Forgets it, for a new input on the same descriptor.
void ForgetSource();

// Reads what the input on Fd can give without taking bytes past the line:
// a byte count of at least 1, or EndOfBytes, ByteReadFailed or
// ByteWriteFailed; the bytes are at LookedAt(). Bytes held from before come
// first. A file, pipe or socket is looked at without waiting, and waited on
// only where it had nothing; a terminal's read blocks, so the wait (which
// writes what is held back) comes first. Where the system refuses the fast
// look (a seccomp filter or a security module), the input is read a byte
// at a time; any other error is the input's own.
int LookAtInput(int Fd);
// The bytes the last look gave.
const char *LookedAt();
// How many of the first of them, of the line's part that TakeLinePart took,
// are printable ASCII: the echo need not look at those again.
std::size_t PrintableLookedAt();

// Takes the part of the bytes looked at that belongs to the line from the
// input: how many of its first bytes, its LF included where it ends among
// them (Ended); or ByteReadFailed or ByteWriteFailed. Where the bytes taken
// were not those looked at, the line ends at the first LF of those taken,
// what follows it is the program's own to read next, and the input is read
// a byte at a time from then on.
long TakeLinePart(bool &Ended);

}  // namespace console
