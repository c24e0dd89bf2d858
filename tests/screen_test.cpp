// The program in a pseudo-terminal, read back through a terminal emulator at
// 80 columns by 25 rows: the rows of a run, the editing keys, Ctrl-C, and the
// terminal's settings after each.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "exercise_screen.h"
#include "program_run.h"

namespace {

using namespace testing_support;

constexpr int PerRow = 16;

// Rows are read without trailing blanks, and the prompt ends in one.
const std::string PromptRow = Prompt.substr(0, Prompt.size() - 1);

// The numbers of Count fields on the rows from FirstRow on, 16 to a row.
std::vector<int> FieldsFrom(const TerminalSession &Session, int FirstRow, int Count, std::string &Problem) {
    std::vector<int> Values;
    for (int Row = FirstRow; Row < FirstRow + (Count + PerRow - 1) / PerRow; ++Row) {
        const std::vector<int> Part = Fields(Session.Row(Row), Problem);
        Values.insert(Values.end(), Part.begin(), Part.end());
    }
    return Values;
}

// Checks the rows of a run from the header of X on, for Length elements, and
// that the cursor waits after the last element of A.
void ExpectExerciseRows(const TerminalSession &Session, int HeaderXRow, int Length) {
    SCOPED_TRACE(Session.Describe());
    EXPECT_EQ(Session.Row(HeaderXRow), HeaderX);
    std::string Problem;
    const int Shown = std::max(Length, 0);
    const std::vector<int> X = FieldsFrom(Session, HeaderXRow + 1, Shown, Problem);
    EXPECT_EQ(Problem, "");
    ASSERT_EQ(static_cast<int>(X.size()), Shown);
    for (const int Value : X) {
        EXPECT_GE(Value, -50);
        EXPECT_LE(Value, 50);
    }
    // The cursor ended X here; two line breaks follow, so the rows up to the header are empty.
    const int EndOfX = HeaderXRow + 1 + Shown / PerRow;
    for (int Row = HeaderXRow + 1 + (Shown + PerRow - 1) / PerRow; Row < EndOfX + 2; ++Row) {
        EXPECT_EQ(Session.Row(Row), "") << "row " << Row;
    }
    const int HeaderARow = EndOfX + 2;
    EXPECT_EQ(Session.Row(HeaderARow), HeaderA);
    EXPECT_EQ(Session.Row(HeaderARow + 1), Explanation);
    const std::vector<int> Expected = MultiplesOfSeven(X);
    const int Count = static_cast<int>(Expected.size());
    EXPECT_EQ(FieldsFrom(Session, HeaderARow + 2, Count, Problem), Expected);
    EXPECT_EQ(Problem, "");
    EXPECT_EQ(Session.CursorRow(), HeaderARow + 2 + Count / PerRow);
    EXPECT_EQ(Session.CursorColumn(), Count % PerRow * 5);
}

// Starts a session and waits for the prompt.
void StartAtPrompt(TerminalSession &Session) {
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 26);
}

// Types a length and waits until the program waits for the final key.
void EnterLength(TerminalSession &Session, const std::string &Typed) {
    Session.Send(Typed + "\r");
    ASSERT_TRUE(Session.WaitUntil([&] {
        for (int Row = 0; Row < 25; ++Row) {
            if (Session.Row(Row) == Explanation) return true;
        }
        return false;
    })) << Session.Describe();
    Session.Settle();
}

void ExpectNormalEnd(TerminalSession &Session, const std::string &Key = "x") {
    Session.Send(Key);
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Screen, NormalRunShowsBothArraysAndEndsOnAKey) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "5");
    EXPECT_EQ(Session.Row(0), Prompt + "5");
    ExpectExerciseRows(Session, 1, 5);
    std::vector<std::string> Before;
    for (int Row = 0; Row < 25; ++Row) Before.push_back(Session.Row(Row));
    ExpectNormalEnd(Session);
    for (int Row = 0; Row < 25; ++Row) EXPECT_EQ(Session.Row(Row), Before[static_cast<std::size_t>(Row)]) << "row " << Row;
}

TEST(Screen, SixteenElementsFillARowAndLeaveTwoEmptyRows) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "16");
    EXPECT_EQ(Session.Row(2).size(), 80U) << Session.Describe();
    EXPECT_EQ(Session.Row(3), "");
    EXPECT_EQ(Session.Row(4), "");
    ExpectExerciseRows(Session, 1, 16);
    ExpectNormalEnd(Session);
}

TEST(Screen, EmptyArrayShowsBothHeadersAndNoNumbers) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "0");
    ExpectExerciseRows(Session, 1, 0);
    EXPECT_EQ(Session.Row(4), HeaderA);
    EXPECT_EQ(Session.CursorRow(), 6);
    EXPECT_EQ(Session.CursorColumn(), 0);
    ExpectNormalEnd(Session);
}

TEST(Screen, LengthAboveTheCapacityShowsAHundredElements) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "250");
    ExpectExerciseRows(Session, 1, 100);
    ExpectNormalEnd(Session);
}

TEST(Screen, InvalidLengthEndsWithRuntimeError106) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("12abc\r");
    EXPECT_EQ(Session.WaitForExit(), 106) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "12abc");
    EXPECT_EQ(Session.Row(1), "Runtime error 106 at 0001:0002.");
    EXPECT_EQ(Session.CursorRow(), 2);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Screen, EditingKeysTakeBackAndDropWithoutStrayCharacters) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("9x\x7f");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "9")) << Session.Describe();
    Session.Send("\x1b");
    Session.Settle(200ms);  // longer than the program waits after a lone Esc
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 26);
    Session.Send("1\x1b[A\x1bOP\x1b[15~\x01\t\b");
    Session.Send("2\x1b[D3");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "23")) << Session.Describe();
    EnterLength(Session, "");
    ExpectExerciseRows(Session, 1, 23);
    ExpectNormalEnd(Session);
}

TEST(Screen, BackspaceCrossesBackOverTheRowBoundaryOfAWrappedLine) {
    TerminalSession Session;
    StartAtPrompt(Session);
    const std::string Typed = "3 " + std::string(52, 'x');  // with the prompt, exactly the first row
    Session.Send(Typed);
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 1; })) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 0);
    Session.Send("7");
    ASSERT_TRUE(Session.WaitForText(1, "7")) << Session.Describe();
    Session.Send("\x7f\x7f");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + Typed.substr(0, 53))) << Session.Describe();
    EXPECT_EQ(Session.Row(1), "");
    EXPECT_EQ(Session.CursorRow(), 0);
    EXPECT_EQ(Session.CursorColumn(), 79);
    Session.Send("y");  // the first row is full again, and Enter leaves one more row
    EnterLength(Session, "");
    EXPECT_EQ(Session.Row(0), Prompt + Typed.substr(0, 53) + "y");
    EXPECT_EQ(Session.Row(1), "");
    ExpectExerciseRows(Session, 2, 3);
    ExpectNormalEnd(Session);
}

TEST(Screen, EscClearsAWrappedLineOnEveryRow) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send(std::string(70, '8'));
    ASSERT_TRUE(Session.WaitForText(1, std::string(16, '8'))) << Session.Describe();
    Session.Send("\x1b");
    Session.Settle(200ms);
    EXPECT_EQ(Session.Row(0), PromptRow) << Session.Describe();
    EXPECT_EQ(Session.Row(1), "");
    EXPECT_EQ(Session.CursorRow(), 0);
    EXPECT_EQ(Session.CursorColumn(), 26);
    EnterLength(Session, "2");
    ExpectExerciseRows(Session, 1, 2);
    ExpectNormalEnd(Session);
}

TEST(Screen, AMultiByteCharacterCountsAndIsErasedAsOne) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("6Жя");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "6Жя")) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 29);
    Session.Send("\x7f\x7f");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "6")) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 27);
    EnterLength(Session, "");
    ExpectExerciseRows(Session, 1, 6);
    ExpectNormalEnd(Session);
}

TEST(Screen, ALineHoldsAtMost126Characters) {
    TerminalSession Session;
    StartAtPrompt(Session);
    const std::string Typed = std::string(125, '0') + "4";
    Session.Send(Typed + "5555");
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(54))) << Session.Describe();
    Session.Settle(100ms);
    EXPECT_EQ(Session.Row(1), Typed.substr(54)) << Session.Describe();
    Session.Send("\x7f" "6");  // the last character is taken back and the line has room again
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(54, 71) + "6")) << Session.Describe();
    EnterLength(Session, "");
    ExpectExerciseRows(Session, 2, 0);  // the first 32 characters of the run are zeros
    ExpectNormalEnd(Session);
}

TEST(Screen, CtrlCAtThePromptWritesCaretCOnceAndEndsWith255) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("12");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12")) << Session.Describe();
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitForExit(), 255) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "12^C");
    EXPECT_EQ(Session.Row(1), "");
    EXPECT_EQ(Session.CursorRow(), 1);
    EXPECT_EQ(Session.CursorColumn(), 0);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Screen, CtrlCAtTheFinalKeyEndsWith255) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "3");
    const int Row = Session.CursorRow();
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitForExit(), 255) << Session.Describe();
    EXPECT_NE(Session.Row(Row).find("^C"), std::string::npos) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// Termination, hang-up and quit end the program by the signal itself, with
// the terminal as it was found.
class FatalSignal : public testing::TestWithParam<int> {};

TEST_P(FatalSignal, RestoresTheTerminalAndDiesOfTheSignal) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("4");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "4")) << Session.Describe();
    if (GetParam() == SIGQUIT) {
        Session.Send("\x1c");  // Ctrl-\\ from the keyboard
    } else {
        Session.Signal(GetParam());
    }
    EXPECT_EQ(Session.WaitForExit(), DiedOfSignal + GetParam()) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(sigabbrev_np(Info.param)); });

TEST(Screen, CtrlZStopsWithTheTerminalAsFoundAndFgRedrawsTheLine) {
    TerminalSession Session(Environment(), 25, 80, Leader::UnderShell);
    StartAtPrompt(Session);
    Session.Send("12");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12")) << Session.Describe();
    Session.Send("\x1a");
    ASSERT_TRUE(Session.WaitForText(1, "[stopped]")) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged()) << "the terminal must be as found while the program is stopped";
    Session.Continue();
    ASSERT_TRUE(Session.WaitForText(2, Prompt + "12")) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 28);
    EXPECT_FALSE(Session.SettingsUnchanged()) << "the program's own mode must be back";
    Session.Send("\x7f" "3");
    ASSERT_TRUE(Session.WaitForText(2, Prompt + "13")) << Session.Describe();
    EnterLength(Session, "");
    ExpectExerciseRows(Session, 3, 13);
    ExpectNormalEnd(Session);
}

TEST(Screen, AResizeLaysTheTypedLineOutAtTheNewWidth) {
    TerminalSession Session;
    StartAtPrompt(Session);
    const std::string Typed = "5 " + std::string(70, 'y');
    Session.Send(Typed);
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(54))) << Session.Describe();
    Session.Resize(25, 60);
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(34))) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + Typed.substr(0, 34));
    EXPECT_EQ(Session.Row(2), "");
    Session.Send("\x7f");
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(34, 37))) << Session.Describe();
    Session.Resize(25, 100);
    ASSERT_TRUE(Session.WaitForText(0, Prompt + Typed.substr(0, 71))) << Session.Describe();
    EXPECT_EQ(Session.Row(1), "");
    Session.Resize(25, 80);
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(54, 17))) << Session.Describe();
    EnterLength(Session, "");
    ExpectExerciseRows(Session, 2, 5);
    ExpectNormalEnd(Session);
}

TEST(Screen, KeysTypedBeforeThePromptAreKept) {
    TerminalSession Session;
    Session.Send("4\rq");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "4") << Session.Describe();
    ExpectExerciseRows(Session, 1, 4);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Screen, AnArrowKeyAtTheEndIsConsumedWholeAndWhatFollowsIsKept) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "1");
    Session.Send("\x1b[Az");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.UnreadInput(), "z");
    EXPECT_TRUE(Session.SettingsUnchanged());
}

}  // namespace
