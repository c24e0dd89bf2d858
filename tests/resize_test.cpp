// Resizes while the length is typed: the line laid out at each new width in
// terminals that keep their rows and in those that rewrap them, a window
// dragged narrower and back, and the history each leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace {

using namespace testing_support;

const std::string LongLine = "5 " + std::string(70, 'y');

// Types LongLine at 80 columns and narrows the window to 60: the line is
// laid out anew at that width.
void ExpectTheLongLineAtSixtyColumns(TerminalSession &Session) {
    StartAtPrompt(Session);
    Session.Send(LongLine);
    ASSERT_TRUE(Session.WaitForText(1, LongLine.substr(54))) << Session.Describe();
    Session.Resize(25, 60);
    ASSERT_TRUE(Session.WaitForText(1, LongLine.substr(34))) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + LongLine.substr(0, 34));
}

// The screen-change signals left blocked by the parent: the program still
// takes them while it waits.
TEST(Resizing, WithTheSignalsThatTellItBlockedByTheParentIsFollowed) {
    TerminalSession Session(Environment(), {.Blocked = {SIGWINCH, SIGCONT}});
    ExpectTheLongLineAtSixtyColumns(Session);
}

TEST(Resizing, LaysTheTypedLineOutAtTheNewWidth) {
    TerminalSession Session;
    ExpectTheLongLineAtSixtyColumns(Session);
    if (HasFatalFailure()) return;
    const std::string &Typed = LongLine;
    EXPECT_EQ(Session.Row(2), "");
    Session.Send("\x7f");
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(34, 37))) << Session.Describe();
    Session.Resize(25, 100);
    ASSERT_TRUE(Session.WaitForText(0, Prompt + Typed.substr(0, 71))) << Session.Describe();
    EXPECT_EQ(Session.Row(1), "");
    Session.Resize(25, 80);
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(54, 17))) << Session.Describe();
    PressEnter(Session);
    ExpectExerciseRows(Session, 2, 5);
    ExpectNormalEnd(Session);
}

// A width the terminal stops reporting after a resize: the entry's width.
TEST(Resizing, ToAnUnreportedWidthTakesTheEntrysWidth) {
    TerminalSession Session(Environment(), {.Columns = 60});
    StartAtPrompt(Session);
    const std::string Typed = "7 " + std::string(40, 'r');
    Session.Send(Typed);
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(34))) << Session.Describe();
    Session.Resize(25, 80, RowsOnResize::Kept, 0);
    ASSERT_TRUE(Session.WaitForText(0, Prompt + Typed)) << Session.Describe();
    EXPECT_EQ(Session.Row(1), "");
    EXPECT_EQ(Session.CursorColumn(), 68);
}

// On a terminal that cannot erase rows and whose wrap is not known to be
// immediate (no entry at all), a window made narrower than the cursor's
// column: the program's own line break comes with the next character.
TEST(Resizing, WithoutAnEntryTypingAfterANarrowerWindowWrapsAtItsWidth) {
    TerminalSession Session(Environment({"TERM="}));
    StartAtPrompt(Session);
    Session.Send("12345");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12345")) << Session.Describe();
    Session.Resize(25, 20);
    Session.Settle(100ms);
    Session.Send("abc");
    ASSERT_TRUE(Session.WaitForText(1, "bc")) << Session.Describe();
    EXPECT_TRUE(Session.Transcript().ends_with("a\r\nbc")) << Session.Describe();
}

// A resize after an empty line: the rows from the top, the prompt's among
// them, stand once, and the current line after them.
TEST(Resizing, AfterAnEmptyLineShowsThePromptOnce) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("\r56");
    ASSERT_TRUE(Session.WaitForText(1, "56")) << Session.Describe();
    Session.Resize(25, 60);
    Session.Settle();
    EXPECT_EQ(Session.Row(0), PromptRow);
    EXPECT_EQ(Session.Row(1), "56");
    EXPECT_EQ(Session.Row(2), "");
    EXPECT_EQ(Session.CursorColumn(), 2);
}

// Once the lines ended since the clear outgrow their record, the rows from
// the top can no longer all be written again: a resize moves all the screen
// holds into the history, and lays the line out from the top.
TEST(Resizing, AfterTheRecordOfLinesIsFullMovesTheScreenIntoTheHistory) {
    TerminalSession Session;
    StartAtPrompt(Session);
    for (int Line = 0; Line < 40; ++Line) Session.Send(std::string(120, ' ') + "\r");
    Session.Send("5");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(Session.CursorRow()) == "5"; })) << Session.Describe();
    Session.Resize(25, 70);
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 0 && Session.Row(0) == "5"; }))
        << Session.Describe();
    for (int Row = 1; Row < 25; ++Row) EXPECT_EQ(Session.Row(Row), "") << "row " << Row;
    const std::vector<std::string> &History = Session.History();
    EXPECT_EQ(std::ranges::count(History, PromptRow), 1) << Session.Describe();
}

TEST(Resizing, NarrowerAndBackLeavesNoStrayRows) {
    TerminalSession Session;
    std::vector<std::string> Line = Characters("7 ");
    const std::vector<std::string> Letters = Repeated("a", 60);
    Line.insert(Line.end(), Letters.begin(), Letters.end());
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 80, 25, "typed");
    Session.Resize(25, 30);
    ExpectLine(Session, Line, 30, 25, "at 30 columns");
    Session.Resize(25, 80);
    ExpectLine(Session, Line, 80, 25, "back at 80 columns");
}

// A resize while typed-ahead keys are still being echoed is followed all the
// same: the window changes as soon as the first of them shows.
TEST(Resizing, WhileKeysAreEchoedIsFollowed) {
    for (int Trial = 0; Trial < 10 && !HasFailure(); ++Trial) {
        TerminalSession Session;
        ExpectLine(Session, {}, 80, 25, "the prompt");
        const std::vector<std::string> Line = Repeated("k", 120);
        Session.Send(Joined(Line));
        ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(0).ends_with("k"); })) << Session.Describe();
        Session.Resize(25, 40);
        ExpectLine(Session, Line, 40, 25, "trial " + std::to_string(Trial));
    }
}

// The Esc wait ends on time while the window keeps changing, as when it is
// dragged: the signals do not make the wait start again, and the keys after
// it are keys of their own.
TEST(Resizing, TheEscWaitEndsOnTimeWhileTheWindowKeepsChanging) {
    TerminalSession Session(Environment({"ESCDELAY=300"}));
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("5");
    ExpectLine(Session, Characters("5"), 80, 25, "typed");
    Session.Send("\x1b");
    for (int Change = 0; Change < 50; ++Change) {
        Session.Signal(SIGWINCH);
        Session.Settle(std::chrono::milliseconds(20));
    }
    Session.Send("[A");
    ExpectLine(Session, Characters("[A"), 80, 25, "after a second of resizes", Placement::FromTheTop);
}

// A resize in a terminal that rewraps its rows to the new width (kitty, VTE,
// Konsole, alacritty, foot) and in one that keeps them (xterm, urxvt, st):
// either way the prompt and the line then stand once, from the top, at the
// new width, and so do the blank lines typed before the line.
class OnEachTerminal : public testing::TestWithParam<RowsOnResize> {};

TEST_P(OnEachTerminal, ShowsThePromptAndTheLineOnceAtTheNewWidth) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    const std::vector<std::string> Line = Characters("7 абвгд-xyz абвгд-xyz абвгд-xyz абвгд-xyz");
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 80, 25, "typed", Placement::FromTheTop);
    for (const int Columns : {40, 20, 33, 80, 132, 80}) {
        Session.Resize(25, Columns, GetParam());
        ExpectLine(Session, Line, Columns, 25, "at " + std::to_string(Columns) + " columns", Placement::FromTheTop);
    }
}

TEST_P(OnEachTerminal, ShowsTheBlankLinesTypedBeforeTheLineOnce) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("   x\x7f\r\r5 " + std::string(40, 'q'));  // the x taken back is none of the first line
    ASSERT_TRUE(Session.WaitForText(2, "5 " + std::string(40, 'q'))) << Session.Describe();
    // At 20 columns, then at 30: each repaint writes the same lines again.
    const struct {
        int Columns;
        std::vector<std::string> Rows;
        int CursorRow;
        int CursorColumn;
    } Steps[] = {
        {20, {"Введите длину массив", "а X:=", "", "5 " + std::string(18, 'q'), std::string(20, 'q'), "qq", ""}, 5, 2},
        {30, {"Введите длину массива X:=", "", "5 " + std::string(28, 'q'), std::string(12, 'q'), ""}, 3, 12},
    };
    for (const auto &Step : Steps) {
        Session.Resize(25, Step.Columns, GetParam());
        ASSERT_TRUE(Session.WaitUntil([&] {
            for (std::size_t Row = 0; Row < Step.Rows.size(); ++Row) {
                if (Session.Row(static_cast<int>(Row)) != Step.Rows[Row]) return false;
            }
            return Session.CursorRow() == Step.CursorRow && Session.CursorColumn() == Step.CursorColumn;
        })) << "at "
            << Step.Columns << " columns\n"
            << Session.Describe();
    }
}

std::string NameOf(const testing::TestParamInfo<RowsOnResize> &Info) {
    switch (Info.param) {
        case RowsOnResize::Kept: return "RowsKept";
        case RowsOnResize::Rewrapped: return "RowsRewrapped";
        case RowsOnResize::RewrappedFromTheBottom: break;
    }
    return "RowsRewrappedFromTheBottom";
}

INSTANTIATE_TEST_SUITE_P(Resizing, OnEachTerminal, testing::Values(RowsOnResize::Kept, RowsOnResize::Rewrapped),
                         NameOf);

// A window dragged narrower column by column and back, as its edge is
// dragged, with a line of several rows: the terminal rewraps the line as
// one, its rows being the terminal's own wraps, so that the history is as
// it was once the window is as it was, also in a terminal that rewraps
// history and screen as one (tmux), where each row a line gains pushes the
// screen's top into the history and each it loses brings it back.
class Dragging : public testing::TestWithParam<RowsOnResize> {};

TEST_P(Dragging, NarrowerAndBackLeavesTheHistoryAsItWas) {
    TerminalSession Session(Environment(), {.Rows = 24});
    std::string Shown;
    for (int Number = 1; Number <= 60; ++Number) Shown += std::to_string(Number) + "\r\n";
    Session.ShowBeforehand(Shown);
    ExpectLine(Session, {}, 80, 24, "the prompt", Placement::FromTheTop);
    const std::vector<std::string> Line = Characters(std::string(120, '1'));
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 80, 24, "typed", Placement::FromTheTop);
    const std::vector<std::string> Before = Session.History();
    std::vector<int> Widths;
    for (int Columns = 79; Columns >= 60; --Columns) Widths.push_back(Columns);
    for (int Columns = 61; Columns <= 80; ++Columns) Widths.push_back(Columns);
    for (const int Columns : Widths) {
        Session.Resize(24, Columns, GetParam());
        ExpectLine(Session, Line, Columns, 24, "at " + std::to_string(Columns), Placement::FromTheTop);
        if (HasFatalFailure()) return;
    }
    const std::vector<std::string> After = Session.History();
    const auto Last = [](const std::vector<std::string> &Rows) {
        return std::vector<std::string>(Rows.end() - std::min<std::ptrdiff_t>(5, std::ssize(Rows)), Rows.end());
    };
    EXPECT_EQ(After, Before) << "the last rows of the history: " << testing::PrintToString(Last(After))
                             << ", before the drag: " << testing::PrintToString(Last(Before)) << "\n"
                             << Session.Describe();
}

INSTANTIATE_TEST_SUITE_P(Resizing, Dragging,
                         testing::Values(RowsOnResize::Kept, RowsOnResize::Rewrapped,
                                         RowsOnResize::RewrappedFromTheBottom),
                         NameOf);

// Ctrl-Z and fg, then a resize: a terminal that rewraps its rows has laid
// out anew the line drawn after fg and the shell's lines above it, where no
// count of rows can find its start, and one that keeps them has not. Either
// way all the screen held goes into the history, and the prompt and the
// line stand once, from the top, at each width after.
TEST_P(OnEachTerminal, AfterAStopShowThePromptAndTheLineOnceFromTheTop) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell});
    ExpectLine(Session, {}, 80, 25, "the prompt");
    const std::vector<std::string> Line = Characters("12 " + std::string(57, 'x'));  // with the prompt, two rows
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 80, 25, "typed");
    Session.Send("\x1a");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; })) << Session.Describe();
    Session.Continue();
    ExpectLine(Session, Line, 80, 25, "after fg");
    for (const int Columns : {20, 33, 80}) {
        Session.Resize(25, Columns, GetParam());
        ExpectLine(Session, Line, Columns, 25, "at " + std::to_string(Columns) + " columns", Placement::FromTheTop);
    }
    const std::vector<std::string> &History = Session.History();
    EXPECT_NE(std::ranges::find(History, "[stopped]"), History.end())
        << testing::PrintToString(History) << Session.Describe();
}

// A resize adds nothing to the terminal's history (VTE, tmux and GNU screen
// move the screen there at a clear of the whole screen): after forty of
// them, as a drag of the window's edge makes, it holds the lines that stood
// before the run, once each, and nothing of the program's.
TEST_P(OnEachTerminal, AddNothingToTheHistory) {
    TerminalSession Session;
    std::vector<std::string> Earlier;
    std::string Shown;
    for (int Number = 1; Number <= 60; ++Number) {
        Earlier.push_back("an earlier line, " + std::to_string(Number));
        Shown += Earlier.back() + "\r\n";
    }
    Session.ShowBeforehand(Shown);
    ExpectLine(Session, {}, 80, 25, "the prompt", Placement::FromTheTop);
    const std::vector<std::string> Line = Characters("7 " + std::string(70, 'h'));
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 80, 25, "typed", Placement::FromTheTop);
    for (int Step = 0; Step < 40; ++Step) {
        const int Columns = Step % 2 == 0 ? 80 - Step : 40 + Step;
        Session.Resize(25, Columns, GetParam());
        ExpectLine(Session, Line, Columns, 25, "step " + std::to_string(Step), Placement::FromTheTop);
        if (HasFatalFailure()) return;
    }
    const std::vector<std::string> Kept(
        Session.History().begin() + std::min<std::ptrdiff_t>(56, static_cast<std::ptrdiff_t>(Session.History().size())),
        Session.History().end());
    EXPECT_EQ(Session.History(), Earlier) << testing::PrintToString(Kept) << Session.Describe();
}

// A repaint at the prompt's own width: the prompt fills the row, and the
// cursor waits at the start of the next, where the line begins, as after
// typing; the terminal's deferred wrap is made before the wait.
TEST(Resizing, ToThePromptsWidthLeavesTheCursorOnTheNextRow) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Resize(25, PromptColumns);
    ExpectLine(Session, {}, PromptColumns, 25, "at the prompt's width", Placement::FromTheTop);
    Session.Send("5");
    ExpectLine(Session, Characters("5"), PromptColumns, 25, "typed", Placement::FromTheTop);
}

// A terminal that cannot wrap by itself (no am): the repaint writes the
// prompt and the line whole, breaking the rows itself.
TEST(Resizing, WithoutAutomaticMarginsRepaintsThePromptAndTheLineWhole) {
    TerminalSession Session(ForTerminal("xterm-noam", "xterm-noam|xterm without am,\n\tam@, use=xterm,\n"));
    StartAtPrompt(Session);
    Session.Send("5 " + std::string(40, 'm'));
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "5 " + std::string(40, 'm'))) << Session.Describe();
    Session.Resize(25, 30);
    ASSERT_TRUE(Session.WaitForText(1, std::string(38, 'm').substr(0, 30))) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "5 " + "mm");
    EXPECT_EQ(Session.Row(2), std::string(8, 'm'));
}

// A window dragged back and forth with a blank line entered before the
// line: every repaint writes it again from the record of the lines, which
// holds it once however many repaints there are, so that nothing moves
// into the history.
TEST(Resizing, ManyTimesKeepsTheLinesBeforeTheLineOnce) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send(std::string(100, ' ') + "\r5");
    ASSERT_TRUE(Session.WaitForText(2, "5")) << Session.Describe();
    const std::size_t History = Session.History().size();
    for (int Step = 0; Step < 40; ++Step) {
        Session.Resize(25, Step % 2 == 0 ? 60 : 80);
        Session.Settle(10ms);
    }
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(2) == "5" && Session.CursorColumn() == 1; }))
        << Session.Describe();
    EXPECT_EQ(Session.Row(0), PromptRow) << Session.Describe();
    EXPECT_EQ(Session.Row(1), "");
    EXPECT_EQ(Session.History().size(), History) << Session.Describe();
}

// The window narrowed below the prompt's width: the repaint counts the rows
// the prompt now wraps onto, so that Esc erases the typed text alone.
TEST(Resizing, BelowThePromptsWidthKeepsCountOfThePromptsRows) {
    TerminalSession Session(Environment(), {.Rows = 6, .Columns = 40});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("12345");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12345")) << Session.Describe();
    Session.Resize(6, 20);
    ASSERT_TRUE(Session.WaitForText(1, "а X:= 12345")) << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitForText(1, "а X:=")) << Session.Describe();
    Session.Send("7");
    ASSERT_TRUE(Session.WaitForText(1, "а X:= 7")) << Session.Describe();
    EXPECT_EQ(Session.Row(0), "Введите длину массив") << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 1);
    EXPECT_EQ(Session.CursorColumn(), 7);
}

// Empty lines entered before the one typed, more of them than the window
// has rows, then a resize: the repaint writes only the rows that fit, and
// pushes nothing more into the history. A terminal that reports no rows
// has as many as its entry says.
TEST(Resizing, WithMoreLinesThanRowsRepaintsOnlyWhatFits) {
    for (const bool Reported : {true, false}) {
        SCOPED_TRACE(Reported ? "rows reported" : "rows from the entry");
        const std::vector<std::string> Env =
            Reported ? Environment() : ForTerminal("xterm-6", "xterm-6|xterm of 6 rows,\n\tlines#6, use=xterm,\n");
        TerminalSession Session(Env, {.Rows = 6, .Columns = 40, .RowsReported = Reported});
        ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
        for (int Line = 1; Line <= 8; ++Line) Session.Send("\r");
        const std::string Typed = "12345" + std::string(25, 'x');  // one row at 40 columns, two at 20
        Session.Send(Typed);
        ASSERT_TRUE(Session.WaitForText(5, Typed)) << Session.Describe();
        const std::size_t History = Session.History().size();
        Session.Resize(6, 20);
        Session.Send("6");
        ASSERT_TRUE(Session.WaitForText(5, Typed.substr(20) + "6")) << Session.Describe();
        EXPECT_EQ(Session.Row(4), Typed.substr(0, 20));
        EXPECT_EQ(Session.History().size(), History) << Session.Describe();
        for (int Row = 0; Row < 4; ++Row) EXPECT_EQ(Session.Row(Row), "") << Session.Describe();
    }
}

}  // namespace
