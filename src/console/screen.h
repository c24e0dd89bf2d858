// The screen as the program knows it: where the cursor stands, the width
// and wrap, the rows the program wrote (to take back and to repaint), and
// all that is sent to show text there. Everything goes into the output
// buffer, which Flush writes.
#pragma once

namespace console {

// ---- Writing text, for every output ----

// IsTerminal: stdout is a terminal, so it gets control strings and wrap breaks.
void StartScreen(bool IsTerminal);

void PutText(const char *Utf8Text);
// One character of one column, already in the user's charset.
void PutCharacter(const char *Bytes, int Length);
// Characters of one column each, in the user's charset; bytes that are no
// character count as one each. To a pipe or file they go as they are.
void PutCharacters(const char *Bytes, int Length);
// The same, Columns known to be their count (ColumnsOf): where the terminal
// wraps its rows by itself and all are written, with no look at them.
void PutCharactersOfColumns(const char *Bytes, int Length, int Columns);
// Printable ASCII, a column a byte in every charset: written a row's part at
// a time, with no lookup of any character's width.
void PutPrintableAscii(const char *Bytes, int Length);
void PutLineBreak();
// A line end someone else showed (see TypingShownElsewhere): the cursor is
// at the start of the next row, with nothing written.
void NoteLineEndShown();
void PutNumber(long Value, int Width);
void PutClearScreen();

// Ends the row with a line break where the cursor is not at its start, so
// that what comes after the program starts on a fresh row. Nothing for a
// pipe or file.
void EndRow();

// Writes what is buffered (WriteOutput), and notes for the handlers of the
// ending signals whether the cursor now stands within a row. A full row's
// wrap that the terminal defers stays deferred: the next output makes it.
bool Flush();
// The same before the program waits for input: a deferred wrap is made
// first, the line going on, so that the cursor shows where it stands.
bool FlushForWaiting();
// The output is whole (the final key comes next): a deferred wrap is made
// with a line break, the full row a line of its own.
void EndTheOutput();

// ---- Where the cursor stands, and taking rows back: the line editor uses
// ---- these alone, to redraw the typed line

struct ScreenPosition {
    long Row;  // counted from any fixed row; only differences matter
    int Column;
    int LineBytes;    // how much of the line so far (CopyLineSoFar) was written by then
    int LineColumns;  // and the columns it took
};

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

}  // namespace console
