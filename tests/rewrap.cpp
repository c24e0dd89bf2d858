// The rewrap of a terminal's history and screen at a new width.
#include "rewrap.h"

#include <algorithm>
#include <cstddef>

namespace testing_support {

namespace {

using Cells = std::vector<std::string>;

// A line, and where the cursor stands in it, if it does.
struct Line {
    Cells Characters;
    std::ptrdiff_t Cursor = -1;
};

void DropTrailingBlanks(Cells &Characters) {
    while (!Characters.empty() && Characters.back() == " ") Characters.pop_back();
}

}  // namespace

RewrappedScreen Rewrap(const RowsOfCells &History, const RowsOfCells &Screen, int CursorRow, int CursorColumn,
                       int NewRows, int NewColumns, Anchor HeldAt) {
    // The lines of history and screen together.
    std::vector<Line> Lines;
    bool Open = false;  // the last row continued into this one
    const auto Take = [&](const RowsOfCells &Rows, std::size_t Row, bool CursorHere) {
        if (!Open) Lines.emplace_back();
        Line &Current = Lines.back();
        const bool Continues = Rows.Continued[Row];
        Cells Characters = Rows.Rows[Row];
        if (!Continues) DropTrailingBlanks(Characters);
        if (CursorHere) {
            const std::size_t Start = Current.Characters.size();
            while (Characters.size() < static_cast<std::size_t>(CursorColumn)) Characters.emplace_back(" ");
            Current.Cursor = static_cast<std::ptrdiff_t>(Start) + CursorColumn;
        }
        Current.Characters.insert(Current.Characters.end(), Characters.begin(), Characters.end());
        Open = Continues;
    };
    if (HeldAt == Anchor::Bottom) {
        for (std::size_t Row = 0; Row < History.Rows.size(); ++Row) Take(History, Row, false);
    }
    for (std::size_t Row = 0; Row < Screen.Rows.size(); ++Row) Take(Screen, Row, static_cast<int>(Row) == CursorRow);

    // Each line cut at the new width; the cursor's line has a row for it.
    RowsOfCells All;
    std::ptrdiff_t CursorAt = 0;
    int NewCursorColumn = 0;
    for (Line &Each : Lines) {
        if (Open && &Each == &Lines.back()) DropTrailingBlanks(Each.Characters);
        const auto Width = static_cast<std::ptrdiff_t>(NewColumns);
        const auto Length = static_cast<std::ptrdiff_t>(Each.Characters.size());
        std::ptrdiff_t Rows = std::max<std::ptrdiff_t>(1, (Length + Width - 1) / Width);
        if (Each.Cursor >= 0) {
            // Just past a line that fills its last row, the cursor waits at
            // that row's end, as the terminal holds a deferred wrap.
            const bool AtTheEnd = Each.Cursor == Length && Length > 0 && Length % Width == 0;
            const std::ptrdiff_t Row = AtTheEnd ? Length / Width - 1 : Each.Cursor / Width;
            CursorAt = static_cast<std::ptrdiff_t>(All.Rows.size()) + Row;
            NewCursorColumn = AtTheEnd ? NewColumns : static_cast<int>(Each.Cursor % Width);
            Rows = std::max(Rows, Row + 1);
        }
        for (std::ptrdiff_t Row = 0; Row < Rows; ++Row) {
            const std::ptrdiff_t Start = std::min(Length, Row * Width);
            const std::ptrdiff_t End = std::min(Length, Start + Width);
            All.Rows.emplace_back(Each.Characters.begin() + Start, Each.Characters.begin() + End);
            All.Continued.push_back(Row + 1 < Rows);
        }
    }

    // Held at the bottom, the screen is the last rows and the rest the
    // history; held by the cursor, the rows above the screen's top go into
    // the history after what it held, and those below its foot are dropped.
    const auto Total = static_cast<std::ptrdiff_t>(All.Rows.size());
    const std::ptrdiff_t Top = HeldAt == Anchor::Bottom ? std::max<std::ptrdiff_t>(0, Total - NewRows)
                                                        : std::max<std::ptrdiff_t>(0, CursorAt - NewRows + 1);
    const std::ptrdiff_t Foot = std::min(Total, Top + NewRows);
    RewrappedScreen Result{};
    if (HeldAt == Anchor::Cursor) Result.History = History;
    Result.History.Rows.insert(Result.History.Rows.end(), All.Rows.begin(), All.Rows.begin() + Top);
    Result.History.Continued.insert(Result.History.Continued.end(), All.Continued.begin(), All.Continued.begin() + Top);
    Result.Screen.Rows.assign(All.Rows.begin() + Top, All.Rows.begin() + Foot);
    Result.Screen.Continued.assign(All.Continued.begin() + Top, All.Continued.begin() + Foot);
    Result.CursorRow = static_cast<int>(std::max<std::ptrdiff_t>(0, CursorAt - Top));
    Result.CursorColumn = NewCursorColumn;
    return Result;
}

}  // namespace testing_support
