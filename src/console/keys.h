// Reading the keyboard: bytes with an optional time limit, decoded into keys.
#pragma once

#include <climits>

namespace console {

// How long a lone Esc is waited on before it counts as the Esc key rather
// than the start of a sequence sent by an arrow or function key: ESCDELAY's
// milliseconds, as curses programs take them, else this.
inline constexpr int DefaultEscapeWaitMilliseconds = 50;
inline constexpr int LongestEscapeWaitMilliseconds = 10000;

// The wait for Text, the value of ESCDELAY (null where unset): a whole number
// from 0 to LongestEscapeWaitMilliseconds, else the default.
int EscapeWaitFrom(const char *Text);
// Takes the wait from the environment.
void SetEscapeWaitFromEnvironment();
int EscapeWaitMilliseconds();

enum class KeyCode {
    Character,  // a printable character one column wide, in Bytes
    Enter,
    Backspace,
    Escape,
    Ignored,      // an arrow or function key, another control key, or a character that takes no single column
    ReadError,    // the read failed, or the terminal went away
    WriteFailed,  // the echo held back while keys came could not be written
    Interrupted,  // a resize or a resume came while waiting for the key
};

struct Key {
    KeyCode Code;
    char Bytes[MB_LEN_MAX];
    int Length;
};

// Reads one key from Fd, a terminal in the program's key mode (where a read
// of no bytes means it went away), consuming exactly its bytes: a byte that
// cannot belong to the key is kept for the next one. Blocks until one comes.
// After an Esc only CSI, SS3 and the control strings continue the key; any
// other byte means the Esc key, and begins the next key.
Key NextKey(int Fd);

// Outcome of ReadByte besides a byte 0 to 255.
inline constexpr int EndOfBytes = -1;
inline constexpr int ByteReadFailed = -2;
inline constexpr int ByteTimedOut = -3;
inline constexpr int ByteInterrupted = -4;  // a screen-change signal came first
inline constexpr int ByteWriteFailed = -5;  // the output held back could not be written first

// A moment on the monotonic clock, in nanoseconds.
using Deadline = long long;
inline constexpr Deadline NoDeadline = -1;  // wait as long as it takes
Deadline DeadlineAfter(int Milliseconds);

// Waits until Fd has input, Until at the latest: InputReady, or one of the
// outcomes above. Output still buffered is written first, so that nothing is
// held back while the program waits: the echo of keys typed ahead goes out
// in one write once they are used up. The wait lets the screen-change
// signals through (see WaitMask), so that a change pending or coming while
// waiting ends the wait.
inline constexpr int InputReady = 0;
int WaitForInput(int Fd, Deadline Until);

// One byte from Fd. Where bytes are known to be waiting, it is read at once;
// else it waits as WaitForInput does and counts what has come, or where no
// screen is followed and there is no deadline, the read itself is the wait.
// A signal leaves the deadline where it was.
int ReadByte(int Fd, Deadline Until);

}  // namespace console
