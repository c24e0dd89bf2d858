// Signals as service managers, shells and pipes deliver them: an ending
// signal followed at once by a continue, a break while stdout is a full
// pipe, and a stop signal the parent made the program immune to.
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

#ifdef ARRAY_EXERCISE_FAULTS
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
