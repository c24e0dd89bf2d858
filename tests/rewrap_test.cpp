// The test emulator's rewrap on its own, since it decides the verdict of
// every test of a terminal that rewraps its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrap.h"

namespace {

using testing_support::CellRows;
using testing_support::Rewrap;
using testing_support::RewrappedScreen;

// Rows of text as cells, each padded with blanks to Width.
CellRows Cells(const std::vector<std::string> &Rows, int Width) {
    CellRows Screen;
    for (const std::string &Row : Rows) {
        std::vector<std::string> Each;
        for (const char Character : Row) Each.emplace_back(1, Character);
        Each.resize(static_cast<std::size_t>(Width), " ");
        Screen.push_back(Each);
    }
    return Screen;
}

std::vector<std::string> Texts(const RewrappedScreen &Screen) {
    std::vector<std::string> Rows;
    for (const auto &Row : Screen.Rows) {
        std::string Text;
        for (const std::string &Character : Row) Text += Character;
        Rows.push_back(Text);
    }
    return Rows;
}

TEST(Rewrap, CutsALongRowAndTheCursorGoesWithItsCharacter) {
    const RewrappedScreen Screen = Rewrap(Cells({"abcdefgh", ""}, 8), 0, 6, 4, 3);
    EXPECT_EQ(Texts(Screen), (std::vector<std::string>{"abc", "def", "gh", ""}));
    EXPECT_EQ(Screen.CursorRow, 2);  // on the "g"
    EXPECT_EQ(Screen.CursorColumn, 0);
    EXPECT_TRUE(Screen.LeftTheTop.empty());
}

TEST(Rewrap, KeepsRowsAsLinesOfTheirOwnWhenWider) {
    const RewrappedScreen Screen = Rewrap(Cells({"ab", "cd", ""}, 2), 2, 0, 3, 10);
    EXPECT_EQ(Texts(Screen), (std::vector<std::string>{"ab", "cd", ""}));
    EXPECT_EQ(Screen.CursorRow, 2);
    EXPECT_EQ(Screen.CursorColumn, 0);
}

TEST(Rewrap, PushesRowsThatNoLongerFitAboveTheCursorIntoTheHistory) {
    const RewrappedScreen Screen = Rewrap(Cells({"one   ", "abcdef", "x"}, 6), 2, 1, 3, 3);
    EXPECT_EQ(Screen.LeftTheTop, (std::vector<std::string>{"one"}));
    EXPECT_EQ(Texts(Screen), (std::vector<std::string>{"abc", "def", "x"}));
    EXPECT_EQ(Screen.CursorRow, 2);
    EXPECT_EQ(Screen.CursorColumn, 1);
}

TEST(Rewrap, ACursorPastTheEndOfItsRowKeepsItsColumn) {
    const RewrappedScreen Screen = Rewrap(Cells({"ab"}, 10), 0, 7, 5, 4);
    EXPECT_EQ(Texts(Screen), (std::vector<std::string>{"ab  ", "   "}));
    EXPECT_EQ(Screen.CursorRow, 1);
    EXPECT_EQ(Screen.CursorColumn, 3);
}

}  // namespace
