// Random editing sessions at a terminal, each checked against the model of
// the prompt and the line after every burst of keys, resize, lone Esc and
// Ctrl-Z with fg; and the seeds that once found a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace {

using namespace testing_support;

// ---- Random sessions ----

// Keys that change nothing: arrows, function keys and other sequences as
// terminals send them, controls, and characters that take no single column.
// One kind of key to a row reads better than the columns clang-format packs.
// clang-format off
const std::vector<std::string> IgnoredKeys{
    "\x1b[A", "\x1b[1;5C", "\x1b[15~", "\x1b[200~",                 // CSI
    "\x1b[[A",                                                    // the Linux console's F1
    "\x1bOP", "\x1bO2P", "\x1bO5A",                               // SS3, with and without parameters
    "\x1b]0;t\x07", "\x1b]0;t\x1b\\",                             // OSC, ended by BEL and by ST
    "\x1bP1$r\x1b\\", "\x1bXs\x1b\\", "\x1b^p\x1b\\", "\x1b_x\x1b\\",   // DCS, SOS, PM, APC
    "\x01", "\t", "\x13", "\x11", "\x16", "\x0f", "\x04",             // controls, Ctrl-S and Ctrl-Q among them
    "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xcc\x81",                   // two columns wide, and a combining mark
};

// clang-format on
const std::vector<std::string> TypedCharacters{"0", "5", "7", "-", "+", "$", "a", "Z",
                                               " ", "~", "Ж", "я", "ё", "é", "ß", "λ"};

struct Session {
    std::mt19937_64 Random;
    std::vector<std::string> Line;
    std::string Steps;  // what was done, for the failure message

    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
    template <typename Item>
    const Item &PickFrom(const std::vector<Item> &Items) {
        return Items[static_cast<std::size_t>(Pick(0, static_cast<int>(Items.size()) - 1))];
    }

    void Type(const std::string &Character) {
        if (static_cast<int>(Line.size()) < LineCapacity) Line.push_back(Character);
    }

    // Keys sent in one write, and what they do to the model's line.
    std::string Burst() {
        std::string Keys;
        for (int Count = Pick(1, 8); Count > 0; --Count) {
            switch (Pick(0, 10)) {
                case 0:
                case 1:
                case 2: {
                    const std::string &Character = PickFrom(TypedCharacters);
                    Keys += Character;
                    Type(Character);
                    break;
                }
                case 3:
                case 4:
                    Keys += Pick(0, 1) == 0 ? "\x7f" : "\b";
                    if (!Line.empty()) Line.pop_back();
                    break;
                case 5:
                case 6: Keys += PickFrom(IgnoredKeys); break;
                case 7:  // Esc, then a sequence, in one read
                    Keys += "\x1b\x1b[A";
                    Line.clear();
                    break;
                case 8:  // Esc together with the key typed after it, as a multiplexer sends them
                    Keys += "\x1b";
                    Line.clear();
                    if (Pick(0, 3) == 0) {
                        Keys += Pick(0, 1) == 0 ? "\x7f" : "\x01";
                    } else {
                        const std::string &Character = PickFrom(TypedCharacters);
                        Keys += Character;
                        Type(Character);
                    }
                    break;
                default:  // a paste
                    for (int Pasted = Pick(20, 70); Pasted > 0; --Pasted) {
                        const std::string &Character = PickFrom(TypedCharacters);
                        Keys += Character;
                        Type(Character);
                    }
                    break;
            }
        }
        return Keys;
    }
};

std::uint64_t SeedFromEnvironment() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
    const char *Given = std::getenv("ARRAY_EXERCISE_SESSION_SEED");
    return Given != nullptr ? std::strtoull(Given, nullptr, 10) : std::random_device{}();
}

// One session from Seed: a window of random size, bursts of keys, lone Esc
// presses, resizes, and Ctrl-Z with fg, each followed by a look at the screen.
// A resize may rewrap the rows as kitty or tmux does, or keep them as xterm
// does, often with a line longer than a row before it. The
// screen holds nothing but the prompt and the line, from the top, but after
// a stop, where the shell's lines stand above, until the next resize.
void RunSession(std::uint64_t Seed) {
    Session Model{std::mt19937_64(Seed), {}, ""};
    const int Narrowest = Model.Pick(20, 132);
    int Columns = Model.Pick(Narrowest, 132);
    const int Rows = RowsForAFullLine(Narrowest) + Model.Pick(0, 1) * Model.Pick(0, 12);
    const std::string Context = "seed " + std::to_string(Seed) + " (replay with ARRAY_EXERCISE_SESSION_SEED), " +
                                std::to_string(Columns) + "x" + std::to_string(Rows);
    TerminalSession Terminal(Environment({"ESCDELAY=20"}),
                             {.Rows = Rows, .Columns = Columns, .Kind = Leader::UnderShell});
    ExpectLine(Terminal, Model.Line, Columns, Rows, Context, Placement::FromTheTop);
    if (testing::Test::HasFatalFailure()) return;
    bool Stopped = false;
    for (int Step = Model.Pick(4, 16); Step > 0; --Step) {
        const int Kind = Model.Pick(0, 9);
        if (Kind == 0) {
            // Half the time the line is first made longer than a row, so
            // that the terminal has rows of it to wrap anew.
            if (Model.Pick(0, 1) == 0 && static_cast<int>(Model.Line.size()) + PromptColumns < Columns) {
                std::string Keys;
                while (static_cast<int>(Model.Line.size()) + PromptColumns <= Columns &&
                       static_cast<int>(Model.Line.size()) < LineCapacity) {
                    Keys += "w";
                    Model.Type("w");
                }
                Model.Steps += "keys " + Keys + "\n";
                Terminal.Send(Keys);
                ExpectLine(Terminal, Model.Line, Columns, Rows, Context + "\n" + Model.Steps,
                           Stopped ? Placement::AnyRow : Placement::FromTheTop);
                if (testing::Test::HasFatalFailure()) return;
            }
            const int Before = Columns;
            Columns = Model.Pick(Narrowest, 132);
            const struct {
                RowsOnResize Kind;
                const char *Told;
            } Terminals[] = {{RowsOnResize::Kept, ""},
                             {RowsOnResize::Rewrapped, ", rows rewrapped"},
                             {RowsOnResize::RewrappedFromTheBottom, ", rows rewrapped from the bottom"}};
            const auto &Laid = Terminals[Model.Pick(0, 2)];
            Model.Steps += "resize to " + std::to_string(Columns) + Laid.Told + "\n";
            Terminal.Resize(Rows, Columns, Laid.Kind);
            if (Columns != Before) Stopped = false;  // the same size is no change: the terminal tells nothing
        } else if (Kind == 1) {
            ExpectEveryKeyTaken(Terminal, Model.Line, Columns, Rows, Context + "\n" + Model.Steps);
            if (testing::Test::HasFatalFailure()) return;
            Model.Steps += "Ctrl-Z, fg\n";
            const int Stops = Terminal.Stops();
            Terminal.Send("\x1a");
            ASSERT_TRUE(Terminal.WaitUntil([&] { return Terminal.Stops() > Stops; }))
                << Context << "\n"
                << Model.Steps << Terminal.Describe();
            ASSERT_TRUE(Terminal.SettingsUnchanged()) << Context << ": stopped with the program's mode";
            Terminal.Continue();
            Stopped = true;
        } else if (Kind == 2 && !Model.Line.empty()) {
            // The line must clear only by this Esc, not by keys of the last
            // burst still unread; and the next keys must not come within the
            // Esc's wait.
            ExpectEveryKeyTaken(Terminal, Model.Line, Columns, Rows, Context + "\n" + Model.Steps);
            if (testing::Test::HasFatalFailure()) return;
            Model.Steps += "Esc alone\n";
            Terminal.Send("\x1b");
            Model.Line.clear();
        } else {
            const std::string Keys = Model.Burst();
            Model.Steps += "keys " + Escaped(Keys) + "\n";
            Terminal.Send(Keys);
        }
        ExpectLine(Terminal, Model.Line, Columns, Rows, Context + "\n" + Model.Steps,
                   Stopped ? Placement::AnyRow : Placement::FromTheTop);
        if (testing::Test::HasFatalFailure()) return;
    }
    Terminal.Send("\x03");
    EXPECT_EQ(Terminal.WaitForExit(), 255) << Context;
    EXPECT_TRUE(Terminal.SettingsUnchanged()) << Context;
}

// The sessions run in shards, so that CTest runs them side by side.
constexpr int SessionsPerShard = 10;

constexpr int Shards = 24;

class Random : public testing::TestWithParam<int> {};

TEST_P(Random, ShowThePromptAndTheLineAsTheModelSays) {
    const std::uint64_t First = SeedFromEnvironment();
    for (int Index = 0; Index < SessionsPerShard && !HasFailure(); ++Index) {
        RunSession(First + static_cast<std::uint64_t>(Index));
        if (std::getenv("ARRAY_EXERCISE_SESSION_SEED") != nullptr) break;  // NOLINT(concurrency-mt-unsafe): as above
    }
}

INSTANTIATE_TEST_SUITE_P(RandomSessions, Random, testing::Range(0, Shards));

// Seeds that once found a fault, replayed on every run.
class Regression : public testing::TestWithParam<std::uint64_t> {};

TEST_P(Regression, ShowThePromptAndTheLineAsTheModelSays) { RunSession(GetParam()); }

// 490266903: keys that cancel out were still unread when Ctrl-Z discarded them.
// 3554424721: keys that cancel out, among them a clear, were still unread when
// a lone Esc was sent; their clear looked like the Esc's, and the next keys
// came within its wait.
INSTANTIATE_TEST_SUITE_P(RandomSessions, Regression,
                         testing::Values(std::uint64_t{490266903}, std::uint64_t{3554424721}));

}  // namespace
