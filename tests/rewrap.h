// How a terminal that rewraps its rows (tmux, the VTE terminals, kitty,
// Konsole, alacritty) lays out its history and screen at a new width, as
// the test emulator does it: a pure function of the rows, which of them
// continue into the next, the cursor, the new size and where the terminal
// holds the screen.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Rows of cells, each cell one character as UTF-8, and for each row
// whether it continues into the next (the terminal wrapped it there, a soft
// row) or ends a line (a hard row).
struct RowsOfCells {
    std::vector<std::vector<std::string>> Rows;
    std::vector<bool> Continued;
};

struct RewrappedScreen {
    RowsOfCells Screen;   // from the top, at most the new height, each row at most the new width
    RowsOfCells History;  // the whole history, the oldest row first
    int CursorRow = 0;
    int CursorColumn = 0;
};

// Where the screen stands once its lines are cut at the new width:
// Cursor, as kitty holds it, from the top, the rows that no longer fit
// above the cursor leaving the top for the history, and those below the
// screen's foot dropped; Bottom, as tmux holds it, history and screen one
// run of lines of which the screen is the last rows, so that a line that
// takes more rows pushes the top of the screen into the history, and one
// that takes fewer brings the history's last rows back.
enum class Anchor { Cursor, Bottom };

// The rows of each line (soft rows joined up to the hard one that ends it,
// without its trailing blanks) cut at the new width. The cursor stays with
// the character it stood on, or the column it stood in past its line's end;
// a cursor in the column just past a full row (CursorColumn the row's
// width: the terminal holds its wrap until the next character) stays just
// past the last character of its line, which is there too where the line
// fills its last row.
RewrappedScreen Rewrap(const RowsOfCells &History, const RowsOfCells &Screen, int CursorRow, int CursorColumn,
                       int NewRows, int NewColumns, Anchor HeldAt);

}  // namespace testing_support
