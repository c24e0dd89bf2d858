// The test emulator's rewrap on its own, since it decides the verdict of
// every test of a terminal that rewraps its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrap.h"

namespace {

using testing_support::Anchor;
using testing_support::Rewrap;
using testing_support::RewrappedScreen;
using testing_support::RowsOfCells;

// Rows of text as cells, each padded with blanks to Width; a row that ends
// in "+" continues into the next (the "+" is not part of it).
RowsOfCells Cells(const std::vector<std::string> &Rows, int Width) {
    RowsOfCells Screen;
    for (std::string Row : Rows) {
        const bool Continues = !Row.empty() && Row.back() == '+';
        if (Continues) Row.pop_back();
        std::vector<std::string> Each;
        for (const char Character : Row) Each.emplace_back(1, Character);
        if (Width > 0) Each.resize(static_cast<std::size_t>(Width), " ");
        Screen.Rows.push_back(Each);
        Screen.Continued.push_back(Continues);
    }
    return Screen;
}

// The rows as text, each ending in "+" where it continues.
std::vector<std::string> Texts(const RowsOfCells &Rows) {
    std::vector<std::string> Result;
    for (std::size_t Row = 0; Row < Rows.Rows.size(); ++Row) {
        std::string Text;
        for (const std::string &Character : Rows.Rows[Row]) Text += Character;
        Result.push_back(Text + (Rows.Continued[Row] ? "+" : ""));
    }
    return Result;
}

using Rows = std::vector<std::string>;

TEST(Rewrap, CutsALongRowAndTheCursorGoesWithItsCharacter) {
    const RewrappedScreen Screen = Rewrap({}, Cells({"abcdefgh", ""}, 8), 0, 6, 4, 3, Anchor::Cursor);
    EXPECT_EQ(Texts(Screen.Screen), (Rows{"abc+", "def+", "gh", ""}));
    EXPECT_EQ(Screen.CursorRow, 2);  // on the "g"
    EXPECT_EQ(Screen.CursorColumn, 0);
    EXPECT_TRUE(Screen.History.Rows.empty());
}

TEST(Rewrap, KeepsHardRowsAsLinesOfTheirOwnWhenWider) {
    const RewrappedScreen Screen = Rewrap({}, Cells({"ab", "cd", ""}, 2), 2, 0, 3, 10, Anchor::Cursor);
    EXPECT_EQ(Texts(Screen.Screen), (Rows{"ab", "cd", ""}));
    EXPECT_EQ(Screen.CursorRow, 2);
    EXPECT_EQ(Screen.CursorColumn, 0);
}

// A soft row's cells all belong to its line, blanks too; only the hard
// row that ends it loses its trailing blanks.
TEST(Rewrap, JoinsSoftRowsIntoOneLine) {
    const RewrappedScreen Screen = Rewrap({}, Cells({"ab c+", "de+", "f", "gh"}, 5), 2, 1, 4, 8, Anchor::Cursor);
    EXPECT_EQ(Texts(Screen.Screen), (Rows{"ab c de +", "  f", "gh"}));
    EXPECT_EQ(Screen.CursorRow, 1);  // after the "f"
    EXPECT_EQ(Screen.CursorColumn, 3);
}

// The screen is the last rows of history and screen together: a line that
// takes more rows pushes the top row into the history, blank rows below the
// cursor counting as lines too, as tmux keeps them.
TEST(Rewrap, PushesTheTopRowIntoTheHistoryWhereALineTakesMoreRows) {
    const RewrappedScreen Screen =
        Rewrap(Cells({"old"}, 0), Cells({"one", "abcdef", "x", ""}, 6), 2, 1, 4, 3, Anchor::Bottom);
    EXPECT_EQ(Texts(Screen.History), (Rows{"old", "one"}));
    EXPECT_EQ(Texts(Screen.Screen), (Rows{"abc+", "def", "x", ""}));
    EXPECT_EQ(Screen.CursorRow, 2);
    EXPECT_EQ(Screen.CursorColumn, 1);
}

// Where the lines take fewer rows, the history's last rows come back to
// the screen's top; a soft row there joins the screen's line again.
TEST(Rewrap, BringsTheHistoryBackWhereTheLinesTakeFewerRows) {
    const RewrappedScreen Narrow = Rewrap(Cells({"old"}, 0), Cells({"abcdef", "", ""}, 6), 1, 0, 3, 3, Anchor::Bottom);
    EXPECT_EQ(Texts(Narrow.History), (Rows{"old", "abc+"}));
    EXPECT_EQ(Texts(Narrow.Screen), (Rows{"def", "", ""}));
    const RewrappedScreen Wide =
        Rewrap(Narrow.History, Narrow.Screen, Narrow.CursorRow, Narrow.CursorColumn, 3, 6, Anchor::Bottom);
    EXPECT_EQ(Texts(Wide.History), (Rows{"old"}));
    EXPECT_EQ(Texts(Wide.Screen), (Rows{"abcdef", "", ""}));
    EXPECT_EQ(Wide.CursorRow, 1);
    EXPECT_EQ(Wide.CursorColumn, 0);
}

// Held by the cursor, the rows that no longer fit above it leave the top,
// and blank rows below it are dropped rather than push anything.
TEST(Rewrap, HeldByTheCursorPushesOnlyWhatNoLongerFitsAboveIt) {
    const RewrappedScreen Room =
        Rewrap(Cells({"old"}, 0), Cells({"one", "abcdef", "x", ""}, 6), 2, 1, 4, 3, Anchor::Cursor);
    EXPECT_EQ(Texts(Room.History), (Rows{"old"}));
    EXPECT_EQ(Texts(Room.Screen), (Rows{"one", "abc+", "def", "x"}));
    EXPECT_EQ(Room.CursorRow, 3);
    const RewrappedScreen Full =
        Rewrap(Cells({"old"}, 0), Cells({"one", "abcdef", "x"}, 6), 2, 1, 3, 3, Anchor::Cursor);
    EXPECT_EQ(Texts(Full.History), (Rows{"old", "one"}));
    EXPECT_EQ(Texts(Full.Screen), (Rows{"abc+", "def", "x"}));
    EXPECT_EQ(Full.CursorRow, 2);
    EXPECT_EQ(Full.CursorColumn, 1);
}

TEST(Rewrap, ACursorPastTheEndOfItsRowKeepsItsColumn) {
    const RewrappedScreen Screen = Rewrap({}, Cells({"ab"}, 10), 0, 7, 5, 4, Anchor::Cursor);
    EXPECT_EQ(Texts(Screen.Screen), (Rows{"ab  +", "   "}));
    EXPECT_EQ(Screen.CursorRow, 1);
    EXPECT_EQ(Screen.CursorColumn, 3);
}

}  // namespace
