// What a run shows at a terminal, read back through a terminal emulator:
// the prompt, both arrays and the explanation, their wrapping at the
// terminal's width, the first clear, and the texts of another charset.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace {

using namespace testing_support;

// A whole run at 80 columns: the prompt and the length on the top row, X
// below it, two empty rows after X's last row, A, and the cursor after A's
// last element until the key, which changes no row. Sixteen elements fill a
// row exactly; a length above the capacity shows a hundred.
struct RunCase {
    const char *Name;
    const char *Typed;
    int Shown;
};

void PrintTo(const RunCase &Case, std::ostream *Out) { *Out << Case.Name; }

class NormalRun : public testing::TestWithParam<RunCase> {};

TEST_P(NormalRun, ShowsBothArraysAndEndsOnAKey) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, GetParam().Typed);
    EXPECT_EQ(Session.Row(0), Prompt + GetParam().Typed);
    ExpectExerciseRows(Session, 1, GetParam().Shown);
    std::vector<std::string> Before;
    Before.reserve(25);
    for (int Row = 0; Row < 25; ++Row) Before.push_back(Session.Row(Row));
    ExpectNormalEnd(Session);
    for (int Row = 0; Row < 25; ++Row)
        EXPECT_EQ(Session.Row(Row), Before[static_cast<std::size_t>(Row)]) << "row " << Row;
}

INSTANTIATE_TEST_SUITE_P(Layout, NormalRun,
                         testing::Values(RunCase{"Five", "5", 5}, RunCase{"SixteenFillARow", "16", 16},
                                         RunCase{"Empty", "0", 0}, RunCase{"AboveTheCapacity", "250", 100}),
                         [](const testing::TestParamInfo<RunCase> &Info) { return std::string(Info.param.Name); });

TEST(Layout, InvalidLengthEndsWithRuntimeError106) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("12abc\r");
    EXPECT_EQ(Session.WaitForExit(), 106) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "12abc");
    EXPECT_EQ(Session.Row(1), "Runtime error 106 at 0001:0002.");
    EXPECT_EQ(Session.CursorRow(), 2);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// The typed line and the numbers wrap at the terminal's real width, with the
// cursor on the next row as soon as a row is full; a terminal that reports no
// width is taken as its terminfo entry's width, and as 80 columns where the
// entry has none (linux) or there is no entry at all.
struct WidthCase {
    const char *Name;
    int Columns;
    int ReportedColumns;
    std::string Typed;
    int Length;
    std::string Term = "xterm";
    std::string Entry = {};  // NOLINT(readability-redundant-member-init): as g++ wants it in designated initializers;
                             // the source of a terminfo entry made for the test, named by Term
};

void PrintTo(const WidthCase &Case, std::ostream *Out) { *Out << Case.Name; }

class Width : public testing::TestWithParam<WidthCase> {};

// The length typed, and piped in as one block of text.
TEST_P(Width, TextAndNumbersWrapAtTheTerminalsWidth) {
    const WidthCase &Case = GetParam();
    for (const Stdin From : {Stdin::Terminal, Stdin::Pipe}) {
        SCOPED_TRACE(From == Stdin::Pipe ? "the length from a pipe" : "the length typed");
        TerminalSession Session(ForTerminal(Case.Term, Case.Entry),
                                {.Columns = Case.Columns, .ReportedColumns = Case.ReportedColumns, .Input = From});
        const std::vector<std::string> PromptRows = TextRows(Prompt, Case.Columns);
        const int PromptLastRow = static_cast<int>(PromptRows.size()) - 1;
        ASSERT_TRUE(Session.WaitForText(PromptLastRow, PromptRows.back())) << Session.Describe();
        if (From == Stdin::Terminal) {
            // The terminal wraps the rows by itself; where the program counts
            // the edge shows in Esc, which takes the line back over its rows
            // to the prompt's end and leaves none of it.
            const std::vector<std::string> Full = TextRows(Prompt + Case.Typed, Case.Columns);
            Session.Send(Case.Typed);
            ASSERT_TRUE(Session.WaitForText(static_cast<int>(Full.size()) - 1, Full.back())) << Session.Describe();
            Session.Send("\x1b");
            ASSERT_TRUE(Session.WaitUntil([&] {
                return Session.CursorRow() == PromptLastRow &&
                       Session.CursorColumn() == static_cast<int>(Characters(Prompt).size()) % Case.Columns &&
                       Session.Row(PromptLastRow + 1).empty();
            })) << Session.Describe();
            int Row = 0;
            ExpectTextRows(Session, Row, Prompt, Case.Columns);
        }
        EnterLength(Session, Case.Typed, Case.Columns, From);
        int Row = 0;
        ExpectTextRows(Session, Row, Prompt + Case.Typed, Case.Columns);
        ExpectExerciseRows(Session, Row, Case.Length, Case.Columns);
        ExpectNormalEnd(Session, "x", From);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layout, Width,
    testing::Values(WidthCase{"Narrow", 20, -1, "12 " + std::string(20, 'z'), 12},
                    WidthCase{"Wide", 200, -1, "80 " + std::string(120, 'w'), 80},
                    WidthCase{"Unreported", 80, 0, "16 " + std::string(60, 'u'), 16},
                    WidthCase{"UnreportedTakesTheEntrysWidth", 60, 0, "9 " + std::string(40, 'e'), 9, "xterm-60",
                              "xterm-60|xterm of 60 columns,\n\tcols#60, use=xterm,\n"},
                    WidthCase{"UnreportedWithoutAnEntryWidth", 80, 0, "8 " + std::string(60, 'n'), 8, "linux"},
                    WidthCase{"UnreportedWithoutAnyEntry", 80, 0, "20 " + std::string(30, 'n'), 20, ""}),
    [](const testing::TestParamInfo<WidthCase> &Info) { return std::string(Info.param.Name); });

// A piped line echoed at a terminal the program knows nothing of, which
// the program breaks at its edge itself: a character beyond ASCII, then
// printable ASCII from the last column on, each where it must stand.
TEST(Layout, APipedLineWithoutAnEntryBreaksAtTheEdge) {
    TerminalSession Session(Environment({"TERM="}), {.Input = Stdin::Pipe});
    StartAtPrompt(Session);
    const std::string Blanks(51, ' ');
    Session.SendToPipe("5" + Blanks + "Жabc\n");
    ASSERT_TRUE(Session.WaitForText(2, HeaderX)) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "5" + Blanks + "Жa") << Session.Describe();
    EXPECT_EQ(Session.Row(1), "bc");
    Session.SendToPipe("k");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
}

// Only the keyboard replaced, as in printf '9\nx' | array-exercise at a
// terminal: the screen is laid out as ever, the terminal's echo is off, and
// after the final key the cursor goes to the start of a row, for the shell.
TEST(Layout, WithStdinAPipeTheRunEndsOnAFreshRow) {
    TerminalSession Session(Environment(), {.Input = Stdin::Pipe});
    StartAtPrompt(Session);
    Session.SendToPipe("100\n");
    ASSERT_TRUE(Session.WaitForText(10, HeaderA)) << Session.Describe();
    Session.Settle();
    EXPECT_EQ(Session.Row(0), Prompt + "100");
    ExpectExerciseRows(Session, 1, 100);
    Session.SendToPipe("x");
    Session.ClosePipe();
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    ExpectExerciseRows(Session, 1, 100, 80, RunState::Ended);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// With text on the screen from before, the run starts on an empty screen,
// the prompt in the top-left corner.
TEST(Layout, TheFirstClearLeavesOnlyThePrompt) {
    TerminalSession Session;
    Session.ShowBeforehand("$ earlier\r\n$ lines\r\n$ array-exercise\r\n");
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 0);
    EXPECT_EQ(Session.CursorColumn(), 26);
    for (int Row = 1; Row < 25; ++Row) EXPECT_EQ(Session.Row(Row), "") << "row " << Row;
}

// The screen keeps the lines ended since its clear (4 KiB of them) and the
// line so far (1 KiB), to write them again: input that outgrows either, from
// a pipe at a terminal, runs as any other.
TEST(Layout, LinesThatOutgrowTheScreensRecordsRunNormally) {
    const std::string ManyLines = [] {
        std::string Lines;
        for (int Line = 0; Line < 60; ++Line) Lines += std::string(100, ' ') + "\n";
        return Lines;
    }();
    for (const std::string &Before : {ManyLines, std::string(2000, ' ')}) {
        SCOPED_TRACE(Before.size());
        TerminalSession Session(Environment(), {.Input = Stdin::Pipe});
        StartAtPrompt(Session);
        Session.SendToPipe(Before + " 5\n");
        ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().find(Explanation) != std::string::npos; }))
            << Session.Describe();
        Session.Settle();
        int HeaderRow = 24;
        while (HeaderRow > 0 && Session.Row(HeaderRow) != HeaderX) --HeaderRow;
        ExpectExerciseRows(Session, HeaderRow, 5);
        Session.SendToPipe("k");
        EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
        EXPECT_TRUE(Session.SettingsUnchanged());
    }
}

// Through a converter, each character of the texts is one byte of KOI8-R
// and one column: at a width of 20 the prompt's 26 bytes are written whole,
// the terminal wrapping them, and the cursor stands in column 6 of the
// second row, where Esc takes a line back to.
TEST(Layout, ConvertedTextsTakeAColumnACharacter) {
    const std::vector<std::string> Locale = MadeLocale("ru_RU.KOI8-R");
    if (Locale.empty()) GTEST_SKIP() << "no locale sources to make ru_RU.KOI8-R from";
    TerminalSession Session(Environment(Locale), {.Columns = 20, .Utf8 = false});
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().ends_with("X:= "); })) << Session.Describe();
    const std::string &Written = Session.Transcript();
    const std::size_t Start = Written.rfind("\x1b[2J") + 4;
    EXPECT_EQ(Written.size() - Start, 26U) << Escaped(Written);
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 1 && Session.CursorColumn() == 6; }))
        << Session.Describe();
    Session.Send(std::string(30, 'k'));
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 2 && Session.CursorColumn() == 16; }))
        << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 1 && Session.CursorColumn() == 6; }))
        << Session.Describe();
    EXPECT_EQ(Session.Row(2), "");
}

}  // namespace
