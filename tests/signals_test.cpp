// Signals as service managers, shells, terminals and processors deliver
// them: an ending signal followed at once by a continue, a break while
// stdout is a full pipe, a stop signal the parent made the program immune
// to, the terminal's stops of a background job, real crashes, and what a
// filter that refuses the calls of an ending leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "exercise_screen.h"
#include "program_run.h"

namespace {

using namespace testing_support;

const std::string PromptRow = Prompt.substr(0, Prompt.size() - 1);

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
TEST(Break, EndsAtOnceWhileStdoutIsAFullPipe) {
    TerminalSession Session(Environment(), {.Output = StdoutTo::FullPipe});
    Session.Settle(std::chrono::milliseconds(100));  // the prompt is being written, and cannot be
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitForExit(std::chrono::seconds(2)), 255) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// A parent that made the program immune to Ctrl-Z keeps it so: the key is
// ignored, and typing goes on.
TEST(Stop, IgnoredAtTheStartStaysIgnored) {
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

INSTANTIATE_TEST_SUITE_P(Stops, StoppedInTheBackground,
                         testing::Values(BackgroundCase{"ByItsRead", false}, BackgroundCase{"ByItsWrite", true}),
                         [](const testing::TestParamInfo<BackgroundCase> &Info) {
                             return std::string(Info.param.Name);
                         });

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

INSTANTIATE_TEST_SUITE_P(Faults, Crash, testing::ValuesIn(CrashCases()),
                         [](const testing::TestParamInfo<CrashCase> &Info) {
                             return std::string(sigabbrev_np(Info.param.Signal)) +
                                    (Info.param.Ignored ? "_Ignored" : "_Default");
                         });

// (qemu-user takes a SIGSEGV or SIGBUS sent to its guest for a fault of
// its own.)
#ifdef ARRAY_EXERCISE_EMULATED
INSTANTIATE_TEST_SUITE_P(Faults, SentFault, testing::Values(SIGFPE, SIGILL),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(sigabbrev_np(Info.param)); });
#else
INSTANTIATE_TEST_SUITE_P(Faults, SentFault, testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(sigabbrev_np(Info.param)); });
#endif

#ifndef ARRAY_EXERCISE_EMULATED
// A seccomp filter refusing what the endings need: where the signal cannot
// be raised again (tgkill refused), the program ends with 128 + its
// number; where the handlers cannot be set at all (rt_sigaction refused),
// the terminal's mode is never changed and the line cannot be read (100).
// Either way the terminal is as found. (qemu-user installs no filter.)
TEST(Refused, TgkillEndsASigtermWith143) {
    TerminalSession Session(WithFault("refuse:tgkill"));
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    Session.Send("1");
    ASSERT_TRUE(Session.WaitForText(0, Prompt + "1")) << Session.Describe();
    Session.Signal(SIGTERM);
    EXPECT_EQ(Session.WaitForExit(), 128 + SIGTERM) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

TEST(Refused, SigactionLeavesTheTerminalAloneAndIs100) {
    TerminalSession Session(WithFault("refuse:rt_sigaction"));
    EXPECT_EQ(Session.WaitForExit(), 100) << Session.Describe();
    EXPECT_NE(Session.Transcript().find("Runtime error 100 at 0001:0002."), std::string::npos) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}
#endif

// Ctrl-C in the first moments of a run, while the locale is still being
// loaded (made slow here), ends it with 255 as at any later moment: the
// break's handler comes before anything that takes time.
TEST(Break, WhileTheLocaleLoadsEndsWith255) {
    TerminalSession Session(Environment({"FAULT=slow-locale:400", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}));
    Session.Settle(std::chrono::milliseconds(150));
    Session.Signal(SIGINT);
    EXPECT_EQ(Session.WaitForExit(), 255) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}
#endif

}  // namespace
