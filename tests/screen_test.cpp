// The program in a pseudo-terminal, read back through a terminal emulator at
// 80 columns by 25 rows: the rows of a run, the editing keys, Ctrl-C, and the
// terminal's settings after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "exercise_screen.h"
#include "program_run.h"

namespace {

using namespace testing_support;

// Rows are read without trailing blanks, and the prompt ends in one.
const std::string PromptRow = Prompt.substr(0, Prompt.size() - 1);

// The rows a text written from column 0 takes at a width, as read back: the
// full rows, then the rest (empty when the text filled its last row, as the
// cursor has already gone on to the next), where the line break comes.
std::vector<std::string> TextRows(const std::string &Utf8, int Columns) {
    std::vector<std::string> Rows{""};
    int InRow = 0;
    for (const std::string &Character : Characters(Utf8)) {
        Rows.back() += Character;
        if (++InRow == Columns) {
            Rows.emplace_back();
            InRow = 0;
        }
    }
    for (std::string &Row : Rows) Row = WithoutTrailingBlanks(Row);
    return Rows;
}

// Checks that the rows from Row on hold Text followed by a line break, and
// moves Row past them.
void ExpectTextRows(const TerminalSession &Session, int &Row, const std::string &Text, int Columns) {
    for (const std::string &Part : TextRows(Text, Columns)) {
        EXPECT_EQ(Session.Row(Row), Part) << "row " << Row;
        ++Row;
    }
}

// The numbers of Count fields on the rows from FirstRow on, PerRow to a row.
std::vector<int> FieldsFrom(const TerminalSession &Session, int FirstRow, int Count, int PerRow, std::string &Problem) {
    std::vector<int> Values;
    for (int Row = FirstRow; Row < FirstRow + (Count + PerRow - 1) / PerRow; ++Row) {
        const std::vector<int> Part = Fields(Session.Row(Row), Problem);
        Values.insert(Values.end(), Part.begin(), Part.end());
    }
    return Values;
}

enum class RunState { WaitingForTheKey, Ended };

// Checks the rows of a run from the header of X on, for Length elements, and
// that the cursor waits after the last element of A, or once the run has
// ended, at the start of the row after it.
void ExpectExerciseRows(const TerminalSession &Session, int HeaderXRow, int Length, int Columns = 80,
                        RunState State = RunState::WaitingForTheKey) {
    SCOPED_TRACE(Session.Describe());
    const int PerRow = Columns / 5;
    int Row = HeaderXRow;
    ExpectTextRows(Session, Row, HeaderX, Columns);
    std::string Problem;
    const int Shown = std::max(Length, 0);
    const std::vector<int> X = FieldsFrom(Session, Row, Shown, PerRow, Problem);
    EXPECT_EQ(Problem, "");
    ASSERT_EQ(static_cast<int>(X.size()), Shown);
    for (const int Value : X) {
        EXPECT_GE(Value, -50);
        EXPECT_LE(Value, 50);
    }
    // The cursor ended X here; two line breaks follow, so the rows up to the header are empty.
    const int EndOfX = Row + Shown / PerRow;
    for (int Empty = Row + (Shown + PerRow - 1) / PerRow; Empty < EndOfX + 2; ++Empty) {
        EXPECT_EQ(Session.Row(Empty), "") << "row " << Empty;
    }
    Row = EndOfX + 2;
    ExpectTextRows(Session, Row, HeaderA, Columns);
    ExpectTextRows(Session, Row, Explanation, Columns);
    const std::vector<int> Expected = MultiplesOfSeven(X);
    const int Count = static_cast<int>(Expected.size());
    EXPECT_EQ(FieldsFrom(Session, Row, Count, PerRow, Problem), Expected);
    EXPECT_EQ(Problem, "");
    const bool RowEnded = State == RunState::Ended && Count % PerRow != 0;
    EXPECT_EQ(Session.CursorRow(), Row + Count / PerRow + (RowEnded ? 1 : 0));
    EXPECT_EQ(Session.CursorColumn(), RowEnded ? 0 : Count % PerRow * 5);
}

// The environment for a terminal type, with the terminfo entry made for it.
std::vector<std::string> ForTerminal(const std::string &Term, const std::string &Entry) {
    if (Entry.empty()) return Environment({"TERM=" + Term});
    const std::string Folder = MadeTerminfo(Entry);
    return Environment({"TERM=" + Term, "TERMINFO=" + Folder});
}

// Starts a session and waits for the prompt.
void StartAtPrompt(TerminalSession &Session) {
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 26);
}

// Types a length, or sends it down the pipe that is stdin, and waits until
// the program waits for the final key.
void EnterLength(TerminalSession &Session, const std::string &Typed, int Columns = 80, Stdin From = Stdin::Terminal) {
    const std::vector<std::string> Rows = TextRows(Explanation, Columns);
    const std::string LastRow = Rows.back().empty() ? Rows[Rows.size() - 2] : Rows.back();
    if (From == Stdin::Pipe) {
        Session.SendToPipe(Typed + "\n");
    } else {
        Session.Send(Typed + "\r");
    }
    ASSERT_TRUE(Session.WaitUntil([&] {
        for (int Row = 0; Row < 25; ++Row) {
            if (Session.Row(Row) == LastRow) return true;
        }
        return false;
    })) << Session.Describe();
    Session.Settle();
}

// Presses Enter after a line typed already, and waits as EnterLength does.
void PressEnter(TerminalSession &Session) { EnterLength(Session, ""); }

// After the key the cursor goes to the start of the next row, unless it is
// at the start of one already; every line break reaches the terminal as CR LF.
void ExpectNormalEnd(TerminalSession &Session, const std::string &Key = "x", Stdin From = Stdin::Terminal) {
    const int Row = Session.CursorRow();
    const int Column = Session.CursorColumn();
    if (From == Stdin::Pipe) {
        Session.SendToPipe(Key);
    } else {
        Session.Send(Key);
    }
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
    EXPECT_EQ(Session.CursorRow(), std::min(Column == 0 ? Row : Row + 1, 24)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 0);
    const std::string &Written = Session.Transcript();
    for (std::size_t Feed = Written.find('\n'); Feed != std::string::npos; Feed = Written.find('\n', Feed + 1)) {
        ASSERT_TRUE(Feed >= 1 && Written[Feed - 1] == '\r' && (Feed < 2 || Written[Feed - 2] != '\r'))
            << "a line break that is not CR LF at byte " << Feed << "\n"
            << Session.Describe();
    }
}

TEST(Screen, NormalRunShowsBothArraysAndEndsOnAKey) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "5");
    EXPECT_EQ(Session.Row(0), Prompt + "5");
    ExpectExerciseRows(Session, 1, 5);
    std::vector<std::string> Before;
    Before.reserve(25);
    for (int Row = 0; Row < 25; ++Row) Before.push_back(Session.Row(Row));
    ExpectNormalEnd(Session);
    for (int Row = 0; Row < 25; ++Row)
        EXPECT_EQ(Session.Row(Row), Before[static_cast<std::size_t>(Row)]) << "row " << Row;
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
    PressEnter(Session);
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
    PressEnter(Session);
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
    PressEnter(Session);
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
    Session.Send(
        "\x7f"
        "6");  // the last character is taken back and the line has room again
    ASSERT_TRUE(Session.WaitForText(1, Typed.substr(54, 71) + "6")) << Session.Describe();
    PressEnter(Session);
    ExpectExerciseRows(Session, 2, 0);  // the first 32 characters of the run are zeros
    ExpectNormalEnd(Session);
}

// A break at the prompt: Ctrl-C from the keyboard, or SIGINT sent by another
// process, with or without a typed line.
struct BreakCase {
    const char *Name;
    const char *Typed;
    bool FromKeyboard;
};

void PrintTo(const BreakCase &Case, std::ostream *Out) { *Out << Case.Name; }

class BreakAtThePrompt : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakAtThePrompt, WritesCaretCOnceAndEndsWith255) {
    TerminalSession Session;
    StartAtPrompt(Session);
    const std::string Typed = GetParam().Typed;
    Session.Send(Typed);
    ASSERT_TRUE(Session.WaitForText(0, WithoutTrailingBlanks(Prompt + Typed))) << Session.Describe();
    if (GetParam().FromKeyboard) {
        Session.Send("\x03");
    } else {
        Session.Signal(SIGINT);
    }
    EXPECT_EQ(Session.WaitForExit(), 255) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + Typed + "^C");
    EXPECT_EQ(Session.Row(1), "");
    EXPECT_EQ(Session.CursorRow(), 1);
    EXPECT_EQ(Session.CursorColumn(), 0);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakAtThePrompt,
                         testing::Values(BreakCase{"CtrlCInATypedLine", "12", true},
                                         BreakCase{"CtrlCAtAnEmptyLine", "", true},
                                         BreakCase{"SigintInATypedLine", "12", false},
                                         BreakCase{"SigintAtAnEmptyLine", "", false}),
                         [](const testing::TestParamInfo<BreakCase> &Info) { return std::string(Info.param.Name); });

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

// Every signal whose default action ends the program ends it by the signal
// itself, with the terminal as it was found and the cursor on a fresh row,
// where the shell's words for the death ("Terminated", "Выход") start: a
// quit shows "^\\" first, as a break shows "^C". The crashes among them are
// sent here by another process, as kill sends them.
class FatalSignal : public testing::TestWithParam<int> {};

std::string SignalName(int Signal) {
    if (Signal >= SIGRTMIN) return "RT" + std::to_string(Signal - SIGRTMIN);
    return sigabbrev_np(Signal);
}

TEST_P(FatalSignal, RestoresTheTerminalEndsTheRowAndDiesOfTheSignal) {
#ifdef ARRAY_EXERCISE_SANITIZED
    // A sanitized program reports these itself, as crashes, before any death.
    if (GetParam() == SIGSEGV || GetParam() == SIGBUS || GetParam() == SIGFPE) GTEST_SKIP();
#endif
#ifdef ARRAY_EXERCISE_EMULATED
    // A signal sent from outside reaches a program under qemu-user as the
    // emulator passes it on, which is not always as sent: qemu-user keeps
    // some of the machine's real-time signals for itself (the highest; in
    // Debian unstable's qemu 11 the program's real-time signals are others of
    // the machine's), and unstable's takes a SIGABRT sent to it for its own
    // abort, dumping its core without the program's handler.
    if (GetParam() == SIGABRT || GetParam() >= SIGRTMIN) GTEST_SKIP() << "not passed on as sent by qemu-user";
#endif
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
    // The row's end is looked for in what the program wrote: under qemu-user
    // the emulator writes its own words after a death that dumps a core.
    const std::string Ended = Prompt + (GetParam() == SIGQUIT ? "4^\\" : "4") + "\r\n";
    EXPECT_NE(Session.Transcript().find(Ended), std::string::npos) << Session.Describe();
    EXPECT_EQ(Session.Row(0), WithoutTrailingBlanks(Ended.substr(0, Ended.size() - 2))) << Session.Describe();
}

std::vector<int> EndingSignals() {
    std::vector<int> Signals{SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGIO,   SIGPWR, SIGSYS,  SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGTRAP};
#ifdef SIGSTKFLT
    Signals.push_back(SIGSTKFLT);
#endif
    Signals.push_back(SIGRTMIN);
    Signals.push_back(SIGRTMAX);
    return Signals;
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, testing::ValuesIn(EndingSignals()),
                         [](const testing::TestParamInfo<int> &Info) { return SignalName(Info.param); });

// A signal that ends the program while the cursor already stands at the
// start of a row adds no empty one.
TEST(Screen, AnEndingSignalAtARowsStartWritesNoLineBreak) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("\r");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 1; })) << Session.Describe();
    Session.Settle(100ms);
    Session.Signal(SIGTERM);
    EXPECT_EQ(Session.WaitForExit(), DiedOfSignal + SIGTERM) << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 1) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 0);
}

TEST(Screen, CtrlZStopsWithTheTerminalAsFoundAndFgRedrawsTheLine) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell});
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
    Session.Send(
        "\x7f"
        "3");
    ASSERT_TRUE(Session.WaitForText(2, Prompt + "13")) << Session.Describe();
    PressEnter(Session);
    ExpectExerciseRows(Session, 3, 13);
    ExpectNormalEnd(Session);
}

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
TEST(Resize, WithTheSignalsThatTellItBlockedByTheParentIsFollowed) {
    TerminalSession Session(Environment(), {.Blocked = {SIGWINCH, SIGCONT}});
    ExpectTheLongLineAtSixtyColumns(Session);
}

TEST(Screen, AResizeLaysTheTypedLineOutAtTheNewWidth) {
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

TEST(Screen, KeysTypedBeforeThePromptAreKept) {
    TerminalSession Session;
    Session.Send("4\rq");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "4") << Session.Describe();
    ExpectExerciseRows(Session, 1, 4, 80, RunState::Ended);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// The key that ends the run is read whole, and nothing after it: a
// sequence, a character of several bytes, and Esc with the key sent at
// once after it (Alt as rxvt-unicode sends it, ESC ESC [ A for Alt+Up),
// whose second key is read whole too, so that no byte of it is left for
// the shell.
struct FinalKeyCase {
    const char *Name;
    std::string Keys;
    std::string Unread;
};

void PrintTo(const FinalKeyCase &Case, std::ostream *Out) { *Out << Case.Name; }

class FinalKey : public testing::TestWithParam<FinalKeyCase> {};

TEST_P(FinalKey, IsReadWholeAndNothingAfterIt) {
    TerminalSession Session;
    StartAtPrompt(Session);
    EnterLength(Session, "1");
    Session.Send(GetParam().Keys);
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.UnreadInput(), GetParam().Unread);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Screen, FinalKey,
                         testing::Values(FinalKeyCase{"ArrowThenAKey", "\x1b[Az", "z"},
                                         FinalKeyCase{"CyrillicThenAKey", "\xd0\x96z", "z"},
                                         FinalKeyCase{"AltUpAsRxvtSendsIt", "\x1b\x1b[Az", "z"},
                                         FinalKeyCase{"AltUpInApplicationMode", "\x1b\x1bOAz", "z"},
                                         FinalKeyCase{"AltCyrillic", "\x1b\xd0\x96z", "z"},
                                         FinalKeyCase{"AltLetter", "\x1bxz", "z"}),
                         [](const testing::TestParamInfo<FinalKeyCase> &Info) { return std::string(Info.param.Name); });

// Closing the terminal in the middle of a line: the hang-up ends the program,
// and where SIGHUP is ignored the read fails instead; neither may spin.
struct HangUpCase {
    const char *Name;
    bool HangUpIgnored;
    int Status;
};

void PrintTo(const HangUpCase &Case, std::ostream *Out) { *Out << Case.Name; }

class ClosingTheTerminal : public testing::TestWithParam<HangUpCase> {};

TEST_P(ClosingTheTerminal, EndsTheProgramWithoutSpinning) {
    TerminalSession Session(Environment(),
                            {.Ignored = GetParam().HangUpIgnored ? std::vector<int>{SIGHUP} : std::vector<int>{}});
    StartAtPrompt(Session);
    Session.Send("12");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12")) << Session.Describe();
    Session.HangUp();
    EXPECT_EQ(Session.WaitForExit(), GetParam().Status);
}

INSTANTIATE_TEST_SUITE_P(HangUps, ClosingTheTerminal,
                         testing::Values(HangUpCase{"BySighup", false, DiedOfSignal + SIGHUP},
                                         HangUpCase{"UnderNohupWithAReadError", true, 100}),
                         [](const testing::TestParamInfo<HangUpCase> &Info) { return std::string(Info.param.Name); });

// A read of the terminal that fails (EIO, as a failing line gives) is the
// failed read 100, at once and with the terminal as found, never a key.
#ifdef ARRAY_EXERCISE_FAULTS
TEST(HangUps, AReadErrorAtTheTerminalIs100) {
    TerminalSession Session(
        Environment({"FAULT=unreadable-stdin", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}));
    StartAtPrompt(Session);
    Session.Send("1");
    EXPECT_EQ(Session.WaitForExit(), 100) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}
#else
TEST(HangUps, AReadErrorAtTheTerminalIs100) {
    GTEST_SKIP() << "the read error is made by the fault library, which a sanitized build has not";
}
#endif

// Padding only where the entry asks for it at the terminal's speed: vt100
// has flow control (xon), which stands in for its padding; an entry without
// it pads with NULs, as terminfo says, unless the speed is below the one
// padding starts at (pb).
struct PaddingCase {
    const char *Name;
    const char *Entry;  // made for the test, named "padded"; null for vt100 itself
    bool Padded;
};

void PrintTo(const PaddingCase &Case, std::ostream *Out) { *Out << Case.Name; }

class Padding : public testing::TestWithParam<PaddingCase> {};

TEST_P(Padding, IsSentOnlyWhereTheTerminalNeedsIt) {
    const char *Entry = GetParam().Entry;
    TerminalSession Session(Entry == nullptr ? Environment({"TERM=vt100"}) : ForTerminal("padded", Entry));
    StartAtPrompt(Session);
    Session.Send(std::string(70, 'p'));
    ASSERT_TRUE(Session.WaitForText(1, std::string(16, 'p'))) << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(0) == PromptRow && Session.Row(1).empty(); }))
        << Session.Describe();
    EXPECT_EQ(Session.Transcript().find('\0') != std::string::npos, GetParam().Padded) << Session.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTypes, Padding,
    testing::Values(PaddingCase{"FlowControl", nullptr, false},
                    PaddingCase{"NoFlowControl", "padded|vt100 without flow control,\n\txon@, use=vt100,\n", true},
                    PaddingCase{"BelowThePaddingSpeed",
                                "padded|vt100 padding from 1 Mbaud,\n\txon@, pb#1000000, use=vt100,\n", false}),
    [](const testing::TestParamInfo<PaddingCase> &Info) { return std::string(Info.param.Name); });

// A TERM the system has no entry for, as ssh from kitty, alacritty or foot
// to a server without their entries gives: the entry of the name's start,
// cut at each "-" from the right, else xterm's; the screen is cleared, and
// Esc on a line of two rows takes back both.
class UnknownTerminalType : public testing::TestWithParam<const char *> {};

TEST_P(UnknownTerminalType, IsTakenForAnEntryTheSystemHas) {
    TerminalSession Session(Environment({std::string("TERM=") + GetParam()}));
    Session.ShowBeforehand("an earlier line\r\n");
    StartAtPrompt(Session);
    EXPECT_NE(Session.Transcript().find("\x1b[H\x1b[2J"), std::string::npos) << Session.Describe();
    Session.Send(std::string(70, 'u'));
    ASSERT_TRUE(Session.WaitForText(1, std::string(16, 'u'))) << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(0) == PromptRow && Session.Row(1).empty(); }))
        << Session.Describe();
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, UnknownTerminalType,
                         testing::Values("xterm-no-such-variant", "no-such-terminal", "nosuchterminal"),
                         [](const testing::TestParamInfo<const char *> &Info) {
                             std::string Name = Info.param;
                             std::ranges::replace(Name, '-', '_');
                             return Name;
                         });

// Without a usable terminfo entry: no clearing and no control sequences at
// all, but editing on the row, the run and the terminal's settings as usual.
class TerminalType : public testing::TestWithParam<const char *> {};

TEST_P(TerminalType, WorksWithoutControlSequences) {
    TerminalSession Session(Environment({GetParam()}));
    StartAtPrompt(Session);
    Session.Send("9x\x7f");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "9")) << Session.Describe();
    // The line cannot be erased, so a resize writes nothing: a copy would
    // only stand after the first.
    Session.Settle(200ms);  // the echo of all three keys
    const std::size_t Written = Session.Transcript().size();
    Session.Resize(25, 60);
    Session.Settle(200ms);
    Session.Resize(25, 80);
    Session.Settle(200ms);
    EXPECT_EQ(Session.Transcript().size(), Written) << Session.Describe();
    Session.Send("\x1b");
    Session.Settle(200ms);
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 26);
    EnterLength(Session, "7");
    EXPECT_EQ(Session.Row(0), Prompt + "7");
    ExpectExerciseRows(Session, 1, 7);
    EXPECT_EQ(Session.Transcript().find('\x1b'), std::string::npos) << Session.Describe();
    ExpectNormalEnd(Session);
}

INSTANTIATE_TEST_SUITE_P(Unusable, TerminalType, testing::Values("TERM=", "TERM=dumb"),
                         [](const testing::TestParamInfo<const char *> &Info) {
                             const std::string Name = std::string(Info.param).substr(5);
                             return Name.empty()     ? std::string("Unset")
                                    : Name == "dumb" ? Name
                                                     : std::string("Unknown");
                         });

// The typed line and the numbers wrap at the terminal's real width, with the
// cursor on the next row as soon as a row is full; a terminal that reports no
// width is taken as its terminfo entry's width, and as 80 columns where the
// entry has none (linux).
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
    Terminals, Width,
    testing::Values(WidthCase{"Narrow", 20, -1, "12 " + std::string(20, 'z'), 12},
                    WidthCase{"Wide", 200, -1, "80 " + std::string(120, 'w'), 80},
                    WidthCase{"Unreported", 80, 0, "16 " + std::string(60, 'u'), 16},
                    WidthCase{"UnreportedTakesTheEntrysWidth", 60, 0, "9 " + std::string(40, 'e'), 9, "xterm-60",
                              "xterm-60|xterm of 60 columns,\n\tcols#60, use=xterm,\n"},
                    WidthCase{"UnreportedWithoutAnEntryWidth", 80, 0, "8 " + std::string(60, 'n'), 8, "linux"}),
    [](const testing::TestParamInfo<WidthCase> &Info) { return std::string(Info.param.Name); });

// Emacs's M-x shell: its terminal in line mode with the echo off, TERM
// dumb, and the buffer showing what is typed and its line end. The program
// reads the line as the terminal gives it and echoes none of it; the final
// key comes with its line, read whole, and no line break of the program's
// follows it. (The test shows the typing, as the buffer would.)
TEST(Screen, WhereSomeoneElseShowsTheTypingNothingIsEchoedTwice) {
    TerminalSession Session(Environment({"TERM=dumb", "INSIDE_EMACS=29.1,comint"}), {.Echo = false});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.ShowBeforehand("12\r\n");
    Session.Send("12\r");
    ASSERT_TRUE(Session.WaitForText(1, HeaderX)) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "12");
    EXPECT_EQ(Session.Transcript().find(Prompt + "12"), std::string::npos) << "echoed:\n" << Session.Describe();
    Session.Settle();
    ExpectExerciseRows(Session, 1, 12);
    const int KeyRow = Session.CursorRow();
    Session.ShowBeforehand("key\r\n");
    Session.Send("key\r");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.UnreadInput(), "");
    EXPECT_EQ(Session.CursorRow(), KeyRow + 1) << "a line break after the key's line:\n" << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// Only the keyboard replaced, as in printf '9\nx' | array-exercise at a
// terminal: the screen is laid out as ever, the terminal's echo is off, and
// after the final key the cursor goes to the start of a row, for the shell.
TEST(Screen, WithStdinAPipeTheRunEndsOnAFreshRow) {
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

#ifdef ARRAY_EXERCISE_FAULTS
// Ctrl-Z and fg at the final key: the shell has left the cursor at the start
// of a row, so the key ends the run right there, with no empty row.
void ExpectStopAndFgAtTheFinalKey(TerminalSession &Session) {
    Session.Send("\x1a");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; })) << Session.Describe();
    Session.Settle();
    const int Row = Session.CursorRow();
    ASSERT_EQ(Session.CursorColumn(), 0) << Session.Describe();
    ASSERT_EQ(Session.Row(Row - 1), "[stopped]") << Session.Describe();
    Session.Continue();
    Session.Settle();
    Session.Send("x");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), Row) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 0);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Screen, AfterCtrlZAndFgAtTheFinalKeyNoEmptyRowIsLeft) {
    // A run whose last element of A does not end at the right edge, so that
    // the cursor is not at a row's start before the stop: at this time of
    // day A has 19 elements.
    TerminalSession Session(Environment({"FAULT=clock:1000000000", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}),
                            TerminalSetup{.Kind = Leader::UnderShell});
    StartAtPrompt(Session);
    EnterLength(Session, "100");
    ASSERT_NE(Session.CursorColumn(), 0) << Session.Describe();
    ExpectStopAndFgAtTheFinalKey(Session);
}
#else
TEST(Screen, AfterCtrlZAndFgAtTheFinalKeyNoEmptyRowIsLeft) {
    GTEST_SKIP() << "the time of day is set through the fault library, which a sanitized build has not";
}
#endif

// A width the terminal stops reporting after a resize: the entry's width.
TEST(Resize, ToAnUnreportedWidthTakesTheEntrysWidth) {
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

// Terminals whose entries lack what xterm's has: vt100 has no hpa, so the
// cursor goes back by CR and moves right; ansi wraps by itself at the right
// edge (no deferred wrap), so no line break of the program's own follows a
// full row; an entry without clear clears nothing and writes nothing in its
// place.
TEST(TerminalTypes, Vt100ErasesEveryRowOfAWrappedLineWithoutHpa) {
    TerminalSession Session(Environment({"TERM=vt100"}));
    StartAtPrompt(Session);
    Session.Send(std::string(70, 'v'));
    ASSERT_TRUE(Session.WaitForText(1, std::string(16, 'v'))) << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(0) == PromptRow && Session.Row(1).empty(); }))
        << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 0);
    EXPECT_EQ(Session.CursorColumn(), 26);
    EXPECT_EQ(Session.Transcript().find('G'), std::string::npos) << "hpa sent:\n" << Session.Describe();
    EnterLength(Session, "3");
    ExpectExerciseRows(Session, 1, 3);
}

// A row the typed line fills is wrapped by the terminal itself wherever it
// can (am), at once or once the next character comes (xenl), so that the
// rows are one line to a terminal that rewraps them; only a terminal that
// cannot wrap, or one the program knows nothing of, is given a line break.
// Typed key by key, a full row waits for the next with the cursor shown at
// the next row's start.
struct WrapCase {
    const char *Name;
    const char *Term;
    const char *Entry;  // the source of a terminfo entry made for the test, or null
    bool Soft;
    bool ShownAtTheNextRow;  // the emulator (whose own wrap is deferred) shows the cursor there at once
};

void PrintTo(const WrapCase &Case, std::ostream *Out) { *Out << Case.Name; }

class RowWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(RowWrap, IsTheTerminalsOwnWhereItCanWrap) {
    const std::vector<std::string> Env =
        ForTerminal(GetParam().Term, GetParam().Entry == nullptr ? "" : GetParam().Entry);
    TerminalSession Session(Env);
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorColumn() == 26; })) << Session.Describe();
    const std::string Typed = "3 " + std::string(52, 'w');  // with the prompt, the whole first row
    for (const char Key : Typed) Session.Send(std::string(1, Key));
    if (GetParam().ShownAtTheNextRow) {
        ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 1 && Session.CursorColumn() == 0; }))
            << Session.Describe();
    }
    Session.Send("x");
    ASSERT_TRUE(Session.WaitForText(1, "x")) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + Typed);
    EXPECT_EQ(Session.Continues(0), GetParam().Soft) << Session.Describe();
    EXPECT_EQ(Session.Transcript().find(Typed.substr(Typed.size() - 1) + "\r\n") == std::string::npos, GetParam().Soft)
        << Session.Describe();
    Session.Send("\r");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() > 2; })) << Session.Describe();
    EXPECT_FALSE(Session.Continues(1)) << "the line's end is a row's end\n" << Session.Describe();
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, RowWrap,
                         testing::Values(WrapCase{"DeferredWrap", "xterm", nullptr, true, true},
                                         WrapCase{"ImmediateWrap", "ansi", nullptr, true, false},
                                         WrapCase{"NoAutomaticMargins", "xterm-noam",
                                                  "xterm-noam|xterm without am,\n\tam@, use=xterm,\n", false, true},
                                         WrapCase{"NoEntry", "", nullptr, false, true}),
                         [](const testing::TestParamInfo<WrapCase> &Info) { return std::string(Info.param.Name); });

// An entry crafted to use the column or row number the program passes as a
// string (%s, %l): the capability counts as missing, and the program erases
// with what is left (cr and cuf for hpa; the cursor's row alone without cuu,
// or without both hpa and cuf) rather than let the library read the memory
// the number names.
struct CraftedCase {
    const char *Name;
    const char *Capabilities;
    int RowsLeft;  // rows the line stands on after Esc: the first stays where nothing can go up
};

void PrintTo(const CraftedCase &Case, std::ostream *Out) { *Out << Case.Name; }

class CraftedEntry : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedEntry, ThatTakesANumberAsAStringIsNotUsed) {
    const std::string Folder = MadeTerminfo("xterm-crafted|xterm with crafted parameters,\n\t" +
                                            std::string(GetParam().Capabilities) + ", use=xterm,\n");
    ASSERT_FALSE(Folder.empty()) << "tic could not make the entry";
    TerminalSession Session(Environment({"TERM=xterm-crafted", "TERMINFO=" + Folder}));
    StartAtPrompt(Session);
    Session.Send(std::string(70, 'c'));
    ASSERT_TRUE(Session.WaitForText(1, std::string(16, 'c'))) << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(1).empty(); })) << Session.Describe();
    Session.Settle(100ms);
    EXPECT_EQ(Session.Row(0), GetParam().RowsLeft == 0 ? PromptRow : Prompt + std::string(54, 'c'));
    Session.Send("2\r");
    Session.Send("k");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, CraftedEntry,
                         testing::Values(CraftedCase{"ColumnAddress", "hpa=%p1%s", 0},
                                         CraftedCase{"ColumnAddressAndRight", "hpa=%p1%:-3s, cuf=%p1%l%d", 1},
                                         CraftedCase{"RowsUp", "cuu=\\E[%p1%sA", 1}),
                         [](const testing::TestParamInfo<CraftedCase> &Info) { return std::string(Info.param.Name); });

TEST(TerminalTypes, WithoutClearNothingStandsInItsPlace) {
    const std::string Folder = MadeTerminfo("xterm-noclear|xterm without clear,\n\tclear@, use=xterm,\n");
    ASSERT_FALSE(Folder.empty()) << "tic could not make the entry";
    TerminalSession Session(Environment({"TERM=xterm-noclear", "TERMINFO=" + Folder}));
    Session.ShowBeforehand("earlier text\r\n");
    ASSERT_TRUE(Session.WaitForText(1, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.Row(0), "earlier text");
    EXPECT_EQ(Session.CursorColumn(), 26);
    Session.Send("12345\x7f");
    ASSERT_TRUE(Session.WaitForText(1, Prompt + "1234")) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 30);
    EXPECT_EQ(Session.Transcript().find('\0'), std::string::npos) << Escaped(Session.Transcript());
}

// With text on the screen from before, the run starts on an empty screen,
// the prompt in the top-left corner.
TEST(Screen, TheFirstClearLeavesOnlyThePrompt) {
    TerminalSession Session;
    Session.ShowBeforehand("$ earlier\r\n$ lines\r\n$ array-exercise\r\n");
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 0);
    EXPECT_EQ(Session.CursorColumn(), 26);
    for (int Row = 1; Row < 25; ++Row) EXPECT_EQ(Session.Row(Row), "") << "row " << Row;
}

// A dumb terminal takes a character back with exactly BS, blank, BS; across
// a row boundary it can take back nothing, and what is typed next stands
// where the cursor is.
TEST(TerminalTypes, DumbBackspaceIsBsBlankBs) {
    TerminalSession Session(Environment({"TERM=dumb"}));
    StartAtPrompt(Session);
    Session.Send("12");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12")) << Session.Describe();
    Session.Settle(100ms);
    const std::size_t Before = Session.Transcript().size();
    Session.Send("\x7f");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "1")) << Session.Describe();
    Session.Settle(100ms);
    EXPECT_EQ(Session.Transcript().substr(Before), "\b \b");
    Session.Send(std::string(53, 'd') + "e");  // the first row full, and one more
    ASSERT_TRUE(Session.WaitForText(1, "e")) << Session.Describe();
    Session.Send("\x7f\x7f");
    Session.Settle(200ms);
    Session.Send("zy");
    ASSERT_TRUE(Session.WaitForText(1, "zy")) << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 1);
    EXPECT_EQ(Session.CursorColumn(), 2);
}

// On a terminal that cannot erase rows and whose wrap is not known to be
// immediate (no entry at all), a window made narrower than the cursor's
// column: the program's own line break comes with the next character.
TEST(TerminalTypes, WithoutAnEntryTypingAfterANarrowerWindowWrapsAtItsWidth) {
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

// Redraws after a stop: the current line alone, once, on the cursor's row,
// after an empty line too; with no shell output in between (kill -STOP and
// -CONT) just the same.
TEST(Redraw, AfterAStopDrawsTheCurrentLineOnce) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell});
    StartAtPrompt(Session);
    Session.Send("\r12");
    ASSERT_TRUE(Session.WaitForText(1, "12")) << Session.Describe();
    Session.Send("\x1a");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; })) << Session.Describe();
    Session.Continue();
    ASSERT_TRUE(Session.WaitForText(3, "12")) << Session.Describe();
    Session.Settle();
    EXPECT_EQ(Session.Row(2), "[stopped]");
    EXPECT_EQ(Session.Row(4), "");
    EXPECT_EQ(Session.CursorColumn(), 2);
}

TEST(Redraw, AStopAndAContinueWithNothingBetweenDrawTheLineOnce) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("34");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "34")) << Session.Describe();
    Session.Settle(100ms);
    const std::size_t Before = Session.Transcript().size();
    Session.Signal(SIGSTOP);
    Session.Settle(100ms);
    Session.Signal(SIGCONT);
    Session.Settle(300ms);
    Session.Send("5");  // and a key after it draws nothing more
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "345")) << Session.Describe();
    Session.Settle(100ms);
    const std::string After = Session.Transcript().substr(Before);
    EXPECT_EQ(After.find(Prompt + "34"), After.rfind(Prompt + "34")) << Escaped(After);
    EXPECT_NE(After.find(Prompt + "34"), std::string::npos) << Escaped(After);
    EXPECT_EQ(Session.CursorColumn(), 29);
}

// A resize after an empty line: the rows from the top, the prompt's among
// them, stand once, and the current line after them.
TEST(Redraw, AResizeAfterAnEmptyLineShowsThePromptOnce) {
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

// Only the keyboard replaced by a pipe: the terminal's echo is off for the
// whole run, so keys typed meanwhile do not show, and the final key, which
// comes later from the pipe, is waited for.
TEST(Screen, WithStdinAPipeKeysTypedAtTheTerminalDoNotShow) {
    TerminalSession Session(Environment(), {.Input = Stdin::Pipe});
    StartAtPrompt(Session);
    Session.Send("zz");
    Session.SendToPipe("4\n");
    ASSERT_TRUE(Session.WaitForText(4, HeaderA)) << Session.Describe();
    Session.Send("yy");
    Session.Settle(300ms);
    EXPECT_EQ(Session.Row(0), Prompt + "4");
    EXPECT_EQ(Session.Transcript().find("zz"), std::string::npos) << Session.Describe();
    EXPECT_EQ(Session.Transcript().find("yy"), std::string::npos) << Session.Describe();
    EXPECT_EQ(Session.WaitForExit(300ms), -1) << "the run ended before its final key";
    Session.SendToPipe("k");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
}

#ifdef ARRAY_EXERCISE_FAULTS
// Stdin a pipe, the terminal only the screen, looked at as usual or read a
// byte at a time (its look refused): Ctrl-Z stops the program at once, with
// the terminal as found, and after fg the terminal's echo is off again, so
// that keys typed then do not show, and the run goes on below the shell's
// line.
TEST(Screen, WithStdinAPipeCtrlZAndFgKeepTheTypingHidden) {
    for (const char *Fault : {"count-writes:/dev/null", "look-fails:EPERM"}) {
        SCOPED_TRACE(Fault);
        TerminalSession Session(
            Environment({std::string("FAULT=") + Fault, std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}),
            {.Kind = Leader::UnderShell, .Input = Stdin::Pipe});
        StartAtPrompt(Session);
        Session.Send("\x1a");
        ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; }, 2s)) << Session.Describe();
        EXPECT_TRUE(Session.SettingsUnchanged());
        Session.Continue();
        Session.Settle(100ms);
        Session.Send("zz");
        Session.Settle(200ms);
        EXPECT_EQ(Session.Transcript().find("zz"), std::string::npos) << Session.Describe();
        Session.SendToPipe("4\n");
        ASSERT_TRUE(Session.WaitForText(2, "4")) << Session.Describe();
        ASSERT_TRUE(Session.WaitForText(6, HeaderA)) << Session.Describe();
        Session.SendToPipe("k");
        EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    }
}
#endif

// The screen keeps the lines ended since its clear (4 KiB of them) and the
// line so far (1 KiB), to write them again: input that outgrows either, from
// a pipe at a terminal, runs as any other.
TEST(Memory, LinesThatOutgrowTheScreensRecordsRunNormally) {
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

// Once the lines ended since the clear outgrow their record, the rows from
// the top can no longer all be written again: a resize moves all the screen
// holds into the history, and lays the line out from the top.
TEST(Memory, AResizeAfterTheRecordOfLinesIsFullMovesTheScreenIntoTheHistory) {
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

// A terminal that is not in canonical mode gives each key as it comes; with
// stdout a pipe, the line is read from it a byte at a time, so that the key
// typed after it in the same burst is left for the final key.
TEST(Screen, AKeyTypedRightAfterTheLineAtARawTerminalIsTheFinalKey) {
    TerminalSession Session(Environment(), {.Output = StdoutTo::Pipe, .Canonical = false});
    Session.Settle(100ms);
    Session.Send("5\nq");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.UnreadInput(), "");
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// vt100 has no column address: the cursor goes to column 1 by CR and one
// cuf. A window of 25 columns puts the prompt's last blank alone on the
// second row, where the line then begins, at column 1.
TEST(TerminalTypes, Vt100MovesToColumnOneByCrAndCuf) {
    TerminalSession Session(Environment({"TERM=vt100"}), {.Columns = 25});
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.CursorRow() == 1 && Session.CursorColumn() == 1; }))
        << Session.Describe();
    Session.Send(std::string(30, 'v'));  // on to the next row
    ASSERT_TRUE(Session.WaitForText(2, std::string(6, 'v'))) << Session.Describe();
    Session.Send("\x1b");
    Session.Settle(200ms);
    Session.Send("x");
    ASSERT_TRUE(Session.WaitForText(1, " x")) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 2);
    EXPECT_EQ(Session.Row(2), "");
}

// Through a converter, each character of the texts is one byte of KOI8-R
// and one column: at a width of 20 the prompt's 26 bytes are written whole,
// the terminal wrapping them, and the cursor stands in column 6 of the
// second row, where Esc takes a line back to.
TEST(Charset, ConvertedTextsTakeAColumnACharacter) {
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
