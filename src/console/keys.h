// Keys decoded from the bytes the byte reader gives, and the wait for the rest of an Esc sequence.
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

// Reads one key from Fd, a terminal in the program's key mode, consuming
// exactly its bytes: a byte that cannot belong to the key is kept for the
// next one. Blocks until one comes; the rest of a character begun is waited
// for as long as it takes. After an Esc only CSI, SS3 and the control
// strings continue the key; any other byte means the Esc key, and begins
// the next key.
Key NextKey(int Fd);

// Whether the last key read ended at a byte that begins the next one (Esc
// and a key sent at once): where a key ends the run, that key is read too,
// so that none of its bytes is left for the program after this one.
bool KeyBegun();

}  // namespace console
