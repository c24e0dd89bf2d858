// The rewrap of a screen's rows at a new width.
#include "rewrap.h"

#include <algorithm>
#include <cstddef>

#include "exercise_screen.h"

namespace testing_support {

RewrappedScreen Rewrap(const CellRows &Screen, int CursorRow, int CursorColumn, int NewRows, int NewColumns) {
    RewrappedScreen Result{{}, CursorRow, CursorColumn, {}};
    CellRows Rewrapped;
    for (int RowNumber = 0; RowNumber < static_cast<int>(Screen.size()); ++RowNumber) {
        std::vector<std::string> Cells = Screen[static_cast<std::size_t>(RowNumber)];
        while (!Cells.empty() && Cells.back() == " ") Cells.pop_back();
        if (RowNumber == CursorRow) {
            while (static_cast<int>(Cells.size()) < CursorColumn) Cells.emplace_back(" ");
            Result.CursorRow = static_cast<int>(Rewrapped.size()) + CursorColumn / NewColumns;
            Result.CursorColumn = CursorColumn % NewColumns;
        }
        std::size_t Start = 0;
        do {
            const std::size_t End = std::min(Cells.size(), Start + static_cast<std::size_t>(NewColumns));
            Rewrapped.emplace_back(Cells.begin() + static_cast<std::ptrdiff_t>(Start),
                                   Cells.begin() + static_cast<std::ptrdiff_t>(End));
            Start = End;
        } while (Start < Cells.size());
    }
    while (static_cast<int>(Rewrapped.size()) <= Result.CursorRow) Rewrapped.emplace_back();
    const int Gone = std::max(0, Result.CursorRow - NewRows + 1);
    for (int RowNumber = 0; RowNumber < Gone; ++RowNumber) {
        std::string Text;
        for (const std::string &Character : Rewrapped[static_cast<std::size_t>(RowNumber)]) Text += Character;
        Result.LeftTheTop.push_back(WithoutTrailingBlanks(Text));
    }
    Rewrapped.erase(Rewrapped.begin(), Rewrapped.begin() + Gone);
    Result.CursorRow -= Gone;
    if (static_cast<int>(Rewrapped.size()) > NewRows) Rewrapped.resize(static_cast<std::size_t>(NewRows));
    Result.Rows = std::move(Rewrapped);
    return Result;
}

}  // namespace testing_support
