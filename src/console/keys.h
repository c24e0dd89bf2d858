// Reading the keyboard: bytes with an optional time limit, decoded into keys.
#pragma once

#include <climits>

namespace console {

// How long a lone Esc is waited on before it counts as the Esc key rather than
// the start of a sequence sent by an arrow or function key.
inline constexpr int EscapeWaitMilliseconds = 50;

enum class KeyCode {
    Character,  // a printable character one column wide, in Bytes
    Enter,
    Backspace,
    Escape,
    Ignored,  // an arrow or function key, another control key, or a character that takes no single column
    EndOfInput,
    ReadError,
    Interrupted,  // a resize or a resume came while waiting for the key
};

struct Key {
    KeyCode Code;
    char Bytes[MB_LEN_MAX];
    int Length;
};

// Reads one key from Fd, consuming exactly its bytes. Blocks until one comes.
Key ReadKey(int Fd);

// Outcome of ReadByte besides a byte 0 to 255.
inline constexpr int EndOfBytes = -1;
inline constexpr int ByteReadFailed = -2;
inline constexpr int ByteTimedOut = -3;
inline constexpr int ByteInterrupted = -4;  // a signal came first

// One byte from Fd; TimeoutMilliseconds < 0 waits as long as it takes.
int ReadByte(int Fd, int TimeoutMilliseconds);

}  // namespace console
