// The user's charset: the program's UTF-8 texts converted into it, and how
// its characters are measured and shown.
#pragma once

#include <climits>
#include <cstddef>
#include <cwchar>

namespace console {

// Where the locale's charset is not UTF-8, opens the converter from the
// program's UTF-8 texts into it. Where it is plain ASCII (C, POSIX) or one
// the converter cannot write, the texts go out as UTF-8, and the process's
// LC_CTYPE becomes C.UTF-8, so that keys and piped lines are read as UTF-8
// too. Once, at the console's start, after the locale is set.
void ChooseCharset();

// Whether texts are converted: the charset is other than UTF-8.
bool Converting();

// One UTF-8 character of Length bytes in the user's charset into Out; "?"
// where the charset has none. Its length there.
int ConvertCharacter(const char *Character, std::size_t Length, char (&Out)[MB_LEN_MAX]);

// The length of a UTF-8 character from its first byte.
int Utf8Length(unsigned char Lead);

inline bool IsPrintableAscii(char Byte) { return Byte >= 0x20 && Byte < 0x7F; }

// How many of the first Length bytes are printable ASCII (0x20 to 0x7E),
// up to the first that is not.
std::size_t PrintableAsciiRun(const char *Bytes, std::size_t Length);

// The length of the character Bytes starts with, in the user's charset; 1
// where they start no character, which then counts as one of its own.
int CharacterLength(const char *Bytes, int Length, std::mbstate_t &State);

// The characters in Bytes, as CharacterLength counts them: the columns the
// screen gives them.
int ColumnsOf(const char *Bytes, int Length);

// How a character decoded from input (Bytes, in the user's charset) is
// shown: not at all where it is no printable character of one column; as
// "?" where a terminal could take its bytes for a C1 control (CSI is 0x9B):
// outside UTF-8, any byte from 0x80 to 0x9F, but where the charset makes it
// a letter (the capitals of CP866), which a terminal showing that charset
// cannot take for a control; else as itself.
enum class CharacterShown { AsItself, AsQuestionMark, Not };
CharacterShown HowShown(wchar_t Decoded, const char *Bytes, int Length);

}  // namespace console
