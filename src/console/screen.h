// Output to the screen: the user's charset, the column the cursor stands in,
// and the terminal's control strings. Everything goes into one buffer that
// Flush writes in one piece.
#pragma once

#include <cstddef>
#include <cwchar>

namespace console {

struct ScreenPosition {
    long Row;  // counted from any fixed row; only differences matter
    int Column;
    int LineBytes;  // how much of the line so far (CopyLineSoFar) was written by then
};

// IsTerminal: stdout is a terminal, so it gets control strings and wrap breaks.
void StartScreen(bool IsTerminal);

void PutText(const char *Utf8Text);
// One character of one column, already in the user's charset.
void PutCharacter(const char *Bytes, int Length);
// Characters of one column each, in the user's charset; bytes that are no
// character count as one each. To a pipe or file they go as they are.
void PutCharacters(const char *Bytes, int Length);
// How many of the first Length bytes are printable ASCII (0x20 to 0x7E),
// up to the first that is not.
std::size_t PrintableAsciiRun(const char *Bytes, std::size_t Length);
// Printable ASCII, a column a byte in every charset: written a row's part at
// a time, with no lookup of any character's width.
void PutPrintableAscii(const char *Bytes, int Length);
// UTF-8 of characters one column wide each, as the program's own texts are.
void PutOneColumnUtf8(const char *Bytes, int Length);
// The columns of Bytes as PutCharacters writes them.
int ColumnsOf(const char *Bytes, int Length);
void PutLineBreak();
void PutNumber(long Value, int Width);
void PutClearScreen();

ScreenPosition CursorPosition();
// What was written since the last line break or clear, or since the line was
// started again, is kept up to this many bytes.
inline constexpr int LineSoFarCapacity = 1024;
// Copies that; -1 when it outgrew the capacity, or does not fit Into.
int CopyLineSoFar(char *Into, int Capacity);
// The line starts again at the first column of the cursor's row, cleared.
// From then on the rows above may be others' (a shell's, after a stop).
void StartRowAgain();
// The line starts again where it began, with all its rows cleared.
void BackToLineStart();
// Where every row from the top of the screen down to the cursor is the
// program's own, written since the screen was cleared: writes those rows
// again from the top at the current width, the line so far excepted, so that
// the line (of LineColumns columns, to be written next) starts again after
// them, and then FinishRepaint. Nothing goes into the terminal's history: no
// clear, each row's old rest erased, and where the rows do not all fit, the
// first are not written. False, with nothing written, where they may not be
// the program's own or the terminal cannot go home and erase.
bool RepaintFromTop(int LineColumns);
// Where the rows above may not be the program's own (after a stop, or where
// too many were written to keep): line breaks move all the screen holds into
// the terminal's history, wherever a terminal that rewraps its rows may have
// put them; then the program's rows are written from the top as
// RepaintFromTop does (those it kept, and the line). False, with nothing
// written, where the terminal cannot go home and erase.
bool MoveAllIntoHistory(int LineColumns);
// Ends a repaint once the line is written: the rest of the screen erased.
void FinishRepaint();
// Moves back to an earlier position of the same output and clears everything
// written since, on every row it covered; where the terminal cannot erase
// rows (CanEraseRows), only what is on the cursor's row. False, with nothing
// written, where the position has scrolled off the top of a screen of the
// program's own rows: the line is then laid out from the top again
// (RepaintFromTop).
bool EraseBackTo(ScreenPosition Position);
// Whether the terminal can move up and clear, so that text over several
// rows can be taken back.
bool CanEraseRows();
// Ends the row with a line break where the cursor is not at its start, so
// that what comes after the program starts on a fresh row. Nothing for a
// pipe or file.
void EndRow();

// Writes what is buffered. False once a write has failed or taken nothing;
// from then on nothing more is written, until DropPending.
bool Flush();
// Whether Flush has something to write, or a failure to report.
bool OutputHeld();
// Whether a write has failed since the last DropPending.
bool OutputFailed();
// Forgets what is buffered and a failure, so that a report can be tried.
void DropPending();

// How a character decoded from input (Bytes, in the user's charset) is
// shown: not at all where it is no printable character of one column; as
// "?" where a terminal could take its bytes for a C1 control (CSI is 0x9B):
// outside UTF-8, any byte from 0x80 to 0x9F, but where the charset makes it
// a letter (the capitals of CP866), which a terminal showing that charset
// cannot take for a control; else as itself.
enum class CharacterShown { AsItself, AsQuestionMark, Not };
CharacterShown HowShown(wchar_t Decoded, const char *Bytes, int Length);

// The digits of Value, padded with blanks on the left to Width; never cut.
// Widths above 64 count as 64. Returns the length written to Field, which
// holds at least 88 bytes.
int FormatNumber(long Value, int Width, char *Field);

}  // namespace console
