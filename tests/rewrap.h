// How a terminal that rewraps its rows (kitty, the VTE terminals, Konsole)
// lays out what its screen holds at a new width, as the test emulator does
// it: a pure function of the cells, the cursor and the new size.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A screen as rows of cells, each cell one character as UTF-8.
using CellRows = std::vector<std::vector<std::string>>;

struct RewrappedScreen {
    CellRows Rows;  // from the top, at most the new height, each at most the new width
    int CursorRow;
    int CursorColumn;
    std::vector<std::string> LeftTheTop;  // rows pushed off the top, into the history, without trailing blanks
};

// Every row is a line of its own (the program ends each full row with a
// line break): its trailing blanks dropped, cut into rows of the new width.
// The cursor stays with the character it stood on, or the column it stood
// in past a row's end; rows that no longer fit above it leave the top.
RewrappedScreen Rewrap(const CellRows &Screen, int CursorRow, int CursorColumn, int NewRows, int NewColumns);

}  // namespace testing_support
