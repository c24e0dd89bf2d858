// Bytes of a line from the input, never one past the line where a later
// reader could have them: what kind of input it is, how each kind is looked
// at in blocks, and how exactly the line's bytes are then taken from it.
#pragma once

#include <cstddef>

namespace console {

// How a block can be had from the input without taking bytes past the line.
enum class SourceKind {
    SeekableFile,  // read a block, then move the offset back to the line's end
    Pipe,          // copy what the pipe holds with tee, then take the line's bytes
    StreamSocket,  // look with MSG_PEEK, then take the line's bytes
    Messages,      // a whole message a read: what follows the line in it is held
    LineTerminal,  // a terminal in canonical mode hands over at most one line per read
    Bytes,         // anything else: a byte at a time
    Unreadable,    // opened for writing only (a pipe's write end would never have input)
};

// The input, found out at its first line and kept for the run: a way to
// look that fails, or another reader seen, lasts.
struct ByteSource {
    int Fd;  // -1 before the first line
    SourceKind Kind;
    bool MessagesEnded;  // a message of no bytes, or the end, came: no more come
    std::size_t End;     // how much of Block the last look filled
    bool FromHeld;       // the look gave bytes held from before (see HoldForLater)
    bool Replaced;       // the bytes taken were not those looked at, and now fill Block up to End
};

// The source behind Fd, found out at its first line and kept for the run.
ByteSource &SourceOf(int Fd);
// Forgets it, for a new input on the same descriptor.
void ForgetSource();

// Reads what Source can give without taking bytes past the line: a byte
// count of at least 1, or EndOfBytes, ByteReadFailed or ByteWriteFailed;
// the bytes are at LookedAt. Bytes held from before come first. A pipe or
// socket is looked at without waiting, and waited on only where it had
// nothing; a terminal's read blocks, so the wait (which writes what is held
// back) comes first. Where the fast look at a pipe or stream socket fails,
// the input is read a byte at a time, which shows whether it is the input
// that fails.
int LookAtInput(ByteSource &Source);
// The bytes the last look gave, Source.End of them.
const char *LookedAt();

// Takes the part of the bytes looked at that belongs to the line from the
// input: how many of its first bytes, its LF included where it ends among
// them (Ended); or -1 where the input failed. Where the bytes taken were not
// those looked at, the line ends at the first LF of those taken, and what
// follows it is the program's own to read next.
long TakeLinePart(ByteSource &Source, bool &Ended);

}  // namespace console
