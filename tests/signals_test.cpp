// Ctrl-C, Ctrl-Z and fg, the ending signals, crashes and hang-ups: how each
// ends or redraws the run, and that the terminal is as found whenever the
// program is stopped or gone; signals as service managers, shells, terminals
// and processors deliver them, and what a filter that refuses the calls of
// an ending leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace {

using namespace testing_support;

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

INSTANTIATE_TEST_SUITE_P(Signals, BreakAtThePrompt,
                         testing::Values(BreakCase{"CtrlCInATypedLine", "12", true},
                                         BreakCase{"CtrlCAtAnEmptyLine", "", true},
                                         BreakCase{"SigintInATypedLine", "12", false},
                                         BreakCase{"SigintAtAnEmptyLine", "", false}),
                         [](const testing::TestParamInfo<BreakCase> &Info) { return std::string(Info.param.Name); });

TEST(Signals, CtrlCAtTheFinalKeyEndsWith255) {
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
TEST(Signals, AnEndingSignalAtARowsStartWritesNoLineBreak) {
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

TEST(Signals, CtrlZStopsWithTheTerminalAsFoundAndFgRedrawsTheLine) {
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

INSTANTIATE_TEST_SUITE_P(Signals, ClosingTheTerminal,
                         testing::Values(HangUpCase{"BySighup", false, DiedOfSignal + SIGHUP},
                                         HangUpCase{"UnderNohupWithAReadError", true, 100}),
                         [](const testing::TestParamInfo<HangUpCase> &Info) { return std::string(Info.param.Name); });

// A read of the terminal that fails (EIO, as a failing line gives) is the
// failed read 100, at once and with the terminal as found, never a key.

#ifdef ARRAY_EXERCISE_FAULTS

TEST(Signals, AReadErrorAtTheTerminalIs100) {
    TerminalSession Session(
        Environment({"FAULT=unreadable-stdin", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}));
    StartAtPrompt(Session);
    Session.Send("1");
    EXPECT_EQ(Session.WaitForExit(), 100) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

#else

TEST(Signals, AReadErrorAtTheTerminalIs100) {
    GTEST_SKIP() << "the read error is made by the fault library, which a sanitized build has not";
}

#endif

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

TEST(Signals, AfterCtrlZAndFgAtTheFinalKeyNoEmptyRowIsLeft) {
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

TEST(Signals, AfterCtrlZAndFgAtTheFinalKeyNoEmptyRowIsLeft) {
    GTEST_SKIP() << "the time of day is set through the fault library, which a sanitized build has not";
}

#endif

// Redraws after a stop: the current line alone, once, on the cursor's row,
// after an empty line too; with no shell output in between (kill -STOP and
// -CONT) just the same.
TEST(Signals, AfterAStopTheRedrawIsTheCurrentLineOnce) {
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

TEST(Signals, AStopAndAContinueWithNothingBetweenDrawTheLineOnce) {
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

// Stdin a pipe, the final key awaited from it: a stop the program does not
// see (SIGSTOP), after which the shell puts its own mode back, echo and
// all, and the continue. The program takes the continue while it waits,
// and the keys typed at the terminal do not show.
TEST(Signals, AContinueWhileTheFinalKeyIsReadFromAPipeHidesTheTypingAgain) {
    TerminalSession Session(Environment(), {.Input = Stdin::Pipe});
    StartAtPrompt(Session);
    Session.SendToPipe("4\n");
    ASSERT_TRUE(Session.WaitForText(4, HeaderA)) << Session.Describe();
    Session.Settle(100ms);
    Session.Signal(SIGSTOP);
    Session.Settle(100ms);
    Session.PutTheFoundModeBack();
    Session.Signal(SIGCONT);
    EXPECT_TRUE(Session.WaitUntil([&] { return !Session.SettingsUnchanged(); })) << "the program's mode is not back";
    Session.Send("zz");
    Session.Settle(200ms);
    EXPECT_EQ(Session.Transcript().find("zz"), std::string::npos) << Session.Describe();
    Session.SendToPipe("k");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

#ifdef ARRAY_EXERCISE_FAULTS

// Stdin a pipe, the terminal only the screen, looked at as usual or read a
// byte at a time (its look refused): Ctrl-Z stops the program at once, with
// the terminal as found, and after fg the terminal's echo is off again, so
// that keys typed then do not show, and the run goes on below the shell's
// line.
TEST(Signals, WithStdinAPipeCtrlZAndFgKeepTheTypingHidden) {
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

// Ctrl-Z with keys typed ahead, and a stop right after each continue: every
// time the program is stopped, the terminal is as it was found.
TEST(Signals, EveryStopFindsTheTerminalAsFound) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell});
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("12");
    ExpectLine(Session, Characters("12"), 80, 25, "typed");
    Session.Send("\x1a");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; })) << Session.Describe();
    for (int Cycle = 0; Cycle < 1000; ++Cycle) {
        Session.ContinueAndStopAgain(Cycle % 50);
        ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == Cycle + 2; }, std::chrono::seconds(5)))
            << "cycle " << Cycle << "\n"
            << Session.Describe();
        ASSERT_TRUE(Session.SettingsUnchanged()) << "stopped in the program's mode in cycle " << Cycle;
    }
    Session.Continue();
    ExpectLine(Session, Characters("12"), 80, 25, "after the last continue");
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitForExit(), 255);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// Closing the terminal while a lone Esc is waited on: the terminal is gone,
// which is a failed read (100), not the end of input (106).
TEST(Signals, AHangUpDuringTheEscWaitIsAReadError) {
    TerminalSession Session(Environment({"ESCDELAY=3000"}), {.Ignored = {SIGHUP}});
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("12\x1b");
    ExpectLine(Session, Characters("12"), 80, 25, "typed");
    Session.HangUp();
    EXPECT_EQ(Session.WaitForExit(), 100);
}

// A continue with no stop (kill -CONT) leaves a line of two rows standing as
// it stood: nothing is written again below it.
TEST(Signals, AContinueWithNoStopLeavesTheLineAsItStands) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    const std::vector<std::string> Line = Repeated("c", 60);
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 80, 25, "typed");
    Session.Signal(SIGCONT);
    Session.Settle(200ms);
    ExpectLine(Session, Line, 80, 25, "after the continue", Placement::FromTheTop);
    Session.Send("d");
    std::vector<std::string> Longer = Line;
    Longer.emplace_back("d");
    ExpectLine(Session, Longer, 80, 25, "a key after it", Placement::FromTheTop);
}

// timeout(1) and service managers send SIGTERM and then SIGCONT, so that a
// stopped process can act on it. Whenever the continue comes, the program
// ends as the first signal says, with the terminal as it was found: the
// continue's handler must not put the program's mode back.
struct EndingCase {
    int Signal;
    int Shard;
};

void PrintTo(const EndingCase &Case, std::ostream *Out) { *Out << sigabbrev_np(Case.Signal) << " " << Case.Shard; }

class EndingFollowedByAContinue : public testing::TestWithParam<EndingCase> {};

constexpr int RunsPerShard = 100;

constexpr int Shards = 10;

constexpr int LongestDelayMicroseconds = 200;

void SpinFor(std::chrono::microseconds Delay) {
    const auto Until = std::chrono::steady_clock::now() + Delay;
    while (std::chrono::steady_clock::now() < Until) {
    }
}

TEST_P(EndingFollowedByAContinue, LeavesTheTerminalAsFound) {
    const int Signal = GetParam().Signal;
    const int Expected = Signal == SIGINT ? 255 : DiedOfSignal + Signal;
    for (int Run = 0; Run < RunsPerShard && !HasFailure(); ++Run) {
        const int Delay = (GetParam().Shard * RunsPerShard + Run) * 7 % (LongestDelayMicroseconds + 1);
        TerminalSession Session;
        ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
        Session.Signal(Signal);
        SpinFor(std::chrono::microseconds(Delay));
        Session.Signal(SIGCONT);
        EXPECT_EQ(Session.WaitForExit(), Expected) << "continued " << Delay << " µs later";
        EXPECT_TRUE(Session.SettingsUnchanged()) << "continued " << Delay << " µs later";
    }
}

std::vector<EndingCase> EndingCases() {
    std::vector<EndingCase> Cases;
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int Shard = 0; Shard < Shards; ++Shard) Cases.push_back({Signal, Shard});
    }
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingFollowedByAContinue, testing::ValuesIn(EndingCases()),
                         [](const testing::TestParamInfo<EndingCase> &Info) {
                             return std::string(sigabbrev_np(Info.param.Signal)) + "_" +
                                    std::to_string(Info.param.Shard);
                         });

// array-exercise | less, with less not reading: a Ctrl-C ends the program at
// once, even though the caret cannot be written.
TEST(Signals, ABreakEndsAtOnceWhileStdoutIsAFullPipe) {
    TerminalSession Session(Environment(), {.Output = StdoutTo::FullPipe});
    Session.Settle(std::chrono::milliseconds(100));  // the prompt is being written, and cannot be
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitForExit(std::chrono::seconds(2)), 255) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// A parent that made the program immune to Ctrl-Z keeps it so: the key is
// ignored, and typing goes on.
TEST(Signals, AStopIgnoredAtTheStartStaysIgnored) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell, .Ignored = {SIGTSTP}});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("1");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "1")) << Session.Describe();
    Session.Send("\x1a");
    Session.Settle(std::chrono::milliseconds(200));
    Session.Send("2");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12")) << Session.Describe();
    EXPECT_EQ(Session.Stops(), 0) << Session.Describe();
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitForExit(), 255);
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// The terminal stops a background job that reads it (SIGTTIN), or that
// writes to it where stty tostop is set (SIGTTOU): as for Ctrl-Z, the
// program puts the terminal as found back first, and its own mode once it
// is continued in the foreground. The shell moves it to the background
// while it waits for a key; a key then makes it read, and a continue with
// no stop makes it write the line again.
struct BackgroundCase {
    const char *Name;
    bool Writes;
};

void PrintTo(const BackgroundCase &Case, std::ostream *Out) { *Out << Case.Name; }

class StoppedInTheBackground : public testing::TestWithParam<BackgroundCase> {};

TEST_P(StoppedInTheBackground, LeavesTheTerminalAsFoundUntilContinued) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell, .StopBackgroundWrites = GetParam().Writes});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("1");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "1")) << Session.Describe();
    Session.PutInBackground();
    Session.Settle(std::chrono::milliseconds(100));
    if (GetParam().Writes) {
        Session.Signal(SIGCONT);
    } else {
        Session.Send("2");
    }
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; })) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged()) << "stopped in the background";
    Session.Continue();
    const std::string Typed = GetParam().Writes ? "1" : "12";
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Row(Session.CursorRow()).ends_with(Typed); }))
        << Session.Describe();
    Session.Send("\rk");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedInTheBackground,
                         testing::Values(BackgroundCase{"ByItsRead", false}, BackgroundCase{"ByItsWrite", true}),
                         [](const testing::TestParamInfo<BackgroundCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// Ctrl-Z where no stop can happen: the program leads its own session, an
// orphaned process group, so the stop is discarded. The program's mode is
// back at once, and the typing goes on.
TEST(Signals, CtrlZWhereNoStopCanHappenLeavesTheProgramsModeAndGoesOn) {
    TerminalSession Session;
    StartAtPrompt(Session);
    Session.Send("12");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "12")) << Session.Describe();
    Session.Send("\x1a");
    Session.Settle(200ms);
    EXPECT_FALSE(Session.SettingsUnchanged()) << "the program's mode not back";
    Session.Send("3");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "123")) << Session.Describe();
    Session.Send("\rk");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// A continue while the program runs in the background, where its writes do
// not stop it (no tostop): the terminal is the shell's, and keeps the
// shell's mode; once a read stops the program and the shell continues it
// in the foreground, the program's mode is back.
TEST(Signals, AContinueInTheBackgroundLeavesTheShellsMode) {
    TerminalSession Session(Environment(), {.Kind = Leader::UnderShell});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("1");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "1")) << Session.Describe();
    Session.PutInBackground();
    Session.PutTheFoundModeBack();  // the shell's own, as it takes the terminal
    Session.Settle(100ms);
    Session.Signal(SIGCONT);
    Session.Settle(300ms);
    EXPECT_TRUE(Session.SettingsUnchanged()) << "the program's mode set from the background";
    Session.Send("2\r");  // read from the background: stopped (SIGTTIN) until continued in the foreground
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Stops() == 1; })) << Session.Describe();
    Session.Continue();
    EXPECT_TRUE(Session.WaitUntil([&] { return !Session.SettingsUnchanged(); })) << "the program's mode not back";
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().find(HeaderX) != std::string::npos; }))
        << Session.Describe();
    Session.Send("k");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// A parent that left a signal blocked: it stays blocked while the program
// waits for keys, and the run goes on to its normal end.
TEST(Signals, OneTheParentLeftBlockedStaysBlockedWhileTheProgramWaits) {
    TerminalSession Session(Environment(), {.Blocked = {SIGUSR1}});
    StartAtPrompt(Session);
    Session.Signal(SIGUSR1);
    Session.Settle(100ms);
    Session.Send("3\r");
    ASSERT_TRUE(Session.WaitForText(1, HeaderX)) << Session.Describe();
    Session.Send("k");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
}

#ifdef ARRAY_EXERCISE_FAULTS

std::vector<std::string> WithFault(const std::string &Fault) {
    return Environment({"FAULT=" + Fault, std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS});
}

// A real crash, the processor's fault at the program's first read: it
// dies of the fault with the terminal as found, also where the parent
// ignored the signal (trap '' SEGV), which keeps no faulting program alive.
// The same signal sent by another process does what the parent chose: where
// ignored, the run goes on.
struct CrashCase {
    int Signal;
    bool Ignored;
};

void PrintTo(const CrashCase &Case, std::ostream *Out) {
    *Out << sigabbrev_np(Case.Signal) << (Case.Ignored ? " ignored" : "");
}

class Crash : public testing::TestWithParam<CrashCase> {};

TEST_P(Crash, DiesOfTheFaultWithTheTerminalAsFound) {
    const int Signal = GetParam().Signal;
    TerminalSession Session(WithFault(std::string("crash:") + sigabbrev_np(Signal)),
                            {.Ignored = GetParam().Ignored ? std::vector<int>{Signal} : std::vector<int>{}});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("1");
    EXPECT_EQ(Session.WaitForExit(), DiedOfSignal + Signal) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// (A sanitized build's runtime handles the faults itself, whatever the
// parent chose; so this runs where the fault library does.)
class SentFault : public testing::TestWithParam<int> {};

TEST_P(SentFault, WhereIgnoredIsIgnored) {
    const int Signal = GetParam();
    TerminalSession Session(Environment(), {.Ignored = {Signal}});
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Signal(Signal);
    Session.Send("5");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "5")) << Session.Describe();
    Session.Send("\rk");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

std::vector<CrashCase> CrashCases() {
    std::vector<CrashCase> Cases;
    // Only x86 traps a division by zero, and has an undefined instruction here.
#if defined(__x86_64__) || defined(__i386__)
    const std::vector<int> Signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#else
    const std::vector<int> Signals = {SIGSEGV, SIGBUS};
#endif
    for (const int Signal : Signals) {
        for (const bool Ignored : {false, true}) Cases.push_back({Signal, Ignored});
    }
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, Crash, testing::ValuesIn(CrashCases()),
                         [](const testing::TestParamInfo<CrashCase> &Info) {
                             return std::string(sigabbrev_np(Info.param.Signal)) +
                                    (Info.param.Ignored ? "_Ignored" : "_Default");
                         });

// (qemu-user takes a SIGSEGV or SIGBUS sent to its guest for a fault of
// its own.)

#ifdef ARRAY_EXERCISE_EMULATED

INSTANTIATE_TEST_SUITE_P(Signals, SentFault, testing::Values(SIGFPE, SIGILL),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(sigabbrev_np(Info.param)); });

#else

INSTANTIATE_TEST_SUITE_P(Signals, SentFault, testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(sigabbrev_np(Info.param)); });

#endif

#ifndef ARRAY_EXERCISE_EMULATED

// A seccomp filter refusing what the endings need: where the signal cannot
// be raised again (tgkill refused), the program ends with 128 + its
// number; where the handlers cannot be set at all (rt_sigaction refused),
// the terminal's mode is never changed and the line cannot be read (100).
// Either way the terminal is as found. (qemu-user installs no filter.)
TEST(Signals, WithTgkillRefusedASigtermEndsWith143) {
    TerminalSession Session(WithFault("refuse:tgkill"));
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("1");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "1")) << Session.Describe();
    Session.Signal(SIGTERM);
    EXPECT_EQ(Session.WaitForExit(), 128 + SIGTERM) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Signals, WithSigactionRefusedTheTerminalIsLeftAloneAndTheEndIs100) {
    TerminalSession Session(WithFault("refuse:rt_sigaction"));
    EXPECT_EQ(Session.WaitForExit(), 100) << Session.Describe();
    EXPECT_NE(Session.Transcript().find("Runtime error 100 at 0001:0002."), std::string::npos) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// The action of one signal refused, as a filter on the call's argument
// refuses it: whichever signal it is (one set outright, one set unless the
// parent ignored it, a fault's), the terminal cannot be guarded, and is
// left alone.
class RefusedSigaction : public testing::TestWithParam<int> {};

TEST_P(RefusedSigaction, LeavesTheTerminalAloneAndIs100) {
    TerminalSession Session(WithFault("refuse-sigaction:" + std::to_string(GetParam())));
    EXPECT_EQ(Session.WaitForExit(), 100) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Signals, RefusedSigaction, testing::Values(SIGWINCH, SIGTSTP, SIGTERM, SIGSEGV),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(sigabbrev_np(Info.param)); });

#endif

// Ctrl-C in the first moments of a run, while the locale is still being
// loaded (made slow here), ends it with 255 as at any later moment: the
// break's handler comes before anything that takes time.
TEST(Signals, ABreakWhileTheLocaleLoadsEndsWith255) {
    TerminalSession Session(Environment({"FAULT=slow-locale:400", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}));
    Session.Settle(std::chrono::milliseconds(150));
    Session.Signal(SIGINT);
    EXPECT_EQ(Session.WaitForExit(), 255) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

#endif

}  // namespace
