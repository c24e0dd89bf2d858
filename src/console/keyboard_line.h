// One line of keyboard input, and how reading one can end.
#pragma once

#include <climits>

inline constexpr int KeyboardLineCapacity = 126;  // characters typed at a terminal, not bytes

// A blank, for the length reader and so for what a line keeps: any code of 32
// or less, the space and every control character.
inline bool IsBlankCode(char Character) { return static_cast<unsigned char>(Character) <= 32; }

// A line in the user's charset, without its line end. Typed at a terminal it
// holds at most KeyboardLineCapacity characters and no control character.
// From a pipe or a file it holds the line from its first character that is
// not a blank on, with its control characters, up to the size of Text.
struct KeyboardLine {
    char Text[KeyboardLineCapacity * MB_LEN_MAX];
    int Length;
};

namespace console {

enum class LineOutcome { Entered, EndOfInput, ReadError, WriteFailed };

}  // namespace console
