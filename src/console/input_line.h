// One line of input, typed at a terminal or read from a pipe or file, and
// how reading one can end.
#pragma once

#include <climits>

#include "console/exit_codes.h"

inline constexpr int TypedLineCapacity = 126;  // characters typed at a terminal, not bytes

// A blank, for the length reader and so for what a line keeps: any code of 32
// or less, the space and every control character.
inline bool IsBlankCode(char Character) { return static_cast<unsigned char>(Character) <= 32; }

// A line in the user's charset, without its line end. Typed at a terminal it
// holds at most TypedLineCapacity characters and no control character.
// From a pipe or a file it holds the line from its first character that is
// not a blank on, each control in it a blank, up to the size of Text.
struct InputLine {
    char Text[TypedLineCapacity * MB_LEN_MAX];
    int Length;
};

namespace console {

enum class LineOutcome { Entered, EndOfInput, ReadError, WriteFailed };

// The I/O status an outcome is, for the console facade to record: 0 where
// it is none (a line, or the end of input, which the length reader judges).
constexpr int InOutStatusOf(LineOutcome Outcome) {
    switch (Outcome) {
        case LineOutcome::ReadError: return ConsoleReadError;
        case LineOutcome::WriteFailed: return ConsoleWriteError;
        case LineOutcome::Entered:
        case LineOutcome::EndOfInput: return 0;
    }
    return 0;
}

}  // namespace console
