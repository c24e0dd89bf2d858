// Bytes from the input, below the key decoder and the plain line reader: the
// wait for them, which first writes the output held back; deadlines; one
// byte at a time, the keys of a burst counted once; and bytes taken past
// those used, held for the program's own next reads.
#pragma once

#include <cstddef>

namespace console {

// Outcome of ReadByte besides a byte 0 to 255, and of the waits.
inline constexpr int EndOfBytes = -1;
inline constexpr int ByteReadFailed = -2;
inline constexpr int ByteTimedOut = -3;
inline constexpr int ByteInterrupted = -4;  // a screen-change signal came first
inline constexpr int ByteWriteFailed = -5;  // the output held back could not be written first
inline constexpr int InputReady = 0;

// A moment on the monotonic clock, in nanoseconds.
using Deadline = long long;
inline constexpr Deadline NoDeadline = -1;  // wait as long as it takes
Deadline DeadlineAfter(int Milliseconds);

// Waits until Fd has input, Until at the latest: InputReady, or one of the
// outcomes above. The output held back is flushed first, so that nothing
// waits behind the wait: the echo of keys typed ahead goes out in one write
// once they are used up. The wait lets the screen-change signals through
// (see WaitMask), so that a change pending or coming while waiting ends it.
int FlushAndWaitForInput(int Fd, Deadline Until);

// One byte of a key from Fd, a terminal: a held one first (see
// HoldForLater); where bytes are known to be waiting, it is read at once;
// else it waits as FlushAndWaitForInput does and counts what has come. A
// count made stale by the terminal (which discards what it holds at a
// signal's key) never blocks: in key mode a read takes only what has come
// (see ReadsNeverWait). A signal leaves the deadline where it was.
int ReadByte(int Fd, Deadline Until);

// One byte from Fd for a reader that redraws nothing (plain lines and their
// final key): a held one first; else the output is flushed and the read is
// the wait, with the screen-change signals let through as a wait lets
// them, so that an input that can never give a byte (an eventfd, a
// listening socket) fails at once. A read of nothing from a terminal that
// hung up is a failed read, not the end.
int ReadPlainByte(int Fd);

// Bytes the program took from the input beyond those it used (the rest of
// a message, or of a block taken where the input changed under the
// reader): they come first in its own later reads, ReadByte's and the
// plain line reader's, and are lost when it ends. At most HeldCapacity are
// held, which bounds a message.
inline constexpr std::size_t HeldCapacity = std::size_t{256} * 1024;
void HoldForLater(const char *Bytes, std::size_t Length);
// Room after the bytes held, for bytes to be received in place (a whole
// message), and how much of it there is; HoldReceived keeps Count of them.
char *HoldingRoom(std::size_t &Room);
void HoldReceived(std::size_t Count);
// Copies up to Capacity of the held bytes into Into and keeps them held;
// how many were copied.
std::size_t PeekHeld(char *Into, std::size_t Capacity);
// Forgets the first Count held bytes, as used.
void DropHeld(std::size_t Count);

// Forgets all that is known or held of the input, for a new input on the
// same descriptor (the tests' sources, one after another).
void ForgetInput();

}  // namespace console
