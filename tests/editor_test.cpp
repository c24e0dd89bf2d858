// The line editor and the keys in a pseudo-terminal read back through a
// terminal emulator: random sessions checked against a model of the typed
// line after every burst of keys, and the faults that once slipped through.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "exercise_screen.h"
#include "program_run.h"

namespace {

using namespace testing_support;

// ---- The model: the prompt and the line laid out at a width ----

constexpr int LineCapacity = 126;
constexpr int PromptColumns = 26;

std::string Joined(const std::vector<std::string> &Line) {
    std::string Text;
    for (const std::string &Character : Line) Text += Character;
    return Text;
}

// Where the prompt stands: on any row (below a shell's lines, after a stop),
// or on the top row of a screen that holds nothing else.
enum class Placement { AnyRow, FromTheTop };

// Where the screen differs from the prompt and Line at Columns: each row
// the text covers holds its part, the cursor stands just after it (on the
// next row at once when a row is full), and every row below is empty. An
// empty string when it is all so.
std::string Difference(const TerminalSession &Session, const std::vector<std::string> &Line, int Columns, int Rows,
                       Placement Where = Placement::AnyRow) {
    std::vector<std::string> Text = Characters(Prompt);
    Text.insert(Text.end(), Line.begin(), Line.end());
    const int Total = static_cast<int>(Text.size());
    const int First = Session.CursorRow() - Total / Columns;
    if (Session.CursorColumn() != Total % Columns) {
        return "the cursor is in column " + std::to_string(Session.CursorColumn()) + ", not " +
               std::to_string(Total % Columns);
    }
    if (First < 0) return "the cursor is on row " + std::to_string(Session.CursorRow()) + ", too high for the line";
    if (Where == Placement::FromTheTop && First != 0) {
        return "the prompt should stand on the top row, not on row " + std::to_string(First);
    }
    for (int Row = First; Row < Rows; ++Row) {
        const int Start = (Row - First) * Columns;
        std::string Wanted;
        for (int Column = Start; Column < std::min(Start + Columns, Total); ++Column)
            Wanted += Text[static_cast<std::size_t>(Column)];
        Wanted = WithoutTrailingBlanks(Wanted);
        if (Session.Row(Row) != Wanted) return "row " + std::to_string(Row) + " should be \"" + Wanted + "\"";
    }
    return "";
}

// Waits until the screen shows the prompt and Line; a failure says where not.
void ExpectLine(TerminalSession &Session, const std::vector<std::string> &Line, int Columns, int Rows,
                const std::string &Context, Placement Where = Placement::AnyRow) {
    std::string Problem;
    const bool Shown = Session.WaitUntil(
        [&] { return (Problem = Difference(Session, Line, Columns, Rows, Where)).empty(); }, std::chrono::seconds(5));
    ASSERT_TRUE(Shown) << Context << "\n" << Problem << " (line \"" << Joined(Line) << "\")\n" << Session.Describe();
}

// Waits until the program has taken every key sent, not just until the
// screen looks as if it had (keys that cancel out show nothing): a marker
// that is typed nowhere else is put at the line's end and taken back, each
// step seen on the screen. Ctrl-Z discards keys not yet read, and a lone Esc
// must be told from what they do, so both wait for this first.
void ExpectEveryKeyTaken(TerminalSession &Session, std::vector<std::string> &Line, int Columns, int Rows,
                         const std::string &Context) {
    const std::string Marker = "Q";
    const bool Full = static_cast<int>(Line.size()) == LineCapacity;
    const std::string Last = Full ? Line.back() : "";
    Session.Send(Full ? "\x7f" + Marker : Marker);
    if (Full) Line.pop_back();
    Line.push_back(Marker);
    ExpectLine(Session, Line, Columns, Rows, Context + "the marker typed\n");
    if (testing::Test::HasFatalFailure()) return;
    Session.Send("\x7f" + Last);
    Line.pop_back();
    if (Full) Line.push_back(Last);
    ExpectLine(Session, Line, Columns, Rows, Context + "the marker taken back\n");
}

// Rows the prompt and a full line take at a width, the cursor's row included.
int RowsForAFullLine(int Columns) { return (PromptColumns + LineCapacity) / Columns + 1; }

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

class RandomSessions : public testing::TestWithParam<int> {};

TEST_P(RandomSessions, ShowThePromptAndTheLineAsTheModelSays) {
    const std::uint64_t First = SeedFromEnvironment();
    for (int Index = 0; Index < SessionsPerShard && !HasFailure(); ++Index) {
        RunSession(First + static_cast<std::uint64_t>(Index));
        if (std::getenv("ARRAY_EXERCISE_SESSION_SEED") != nullptr) break;  // NOLINT(concurrency-mt-unsafe): as above
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomSessions, testing::Range(0, Shards));

// Seeds that once found a fault, replayed on every run.
class RegressionSessions : public testing::TestWithParam<std::uint64_t> {};

TEST_P(RegressionSessions, ShowThePromptAndTheLineAsTheModelSays) { RunSession(GetParam()); }

// 490266903: keys that cancel out were still unread when Ctrl-Z discarded them.
// 3554424721: keys that cancel out, among them a clear, were still unread when
// a lone Esc was sent; their clear looked like the Esc's, and the next keys
// came within its wait.
INSTANTIATE_TEST_SUITE_P(Seeds, RegressionSessions,
                         testing::Values(std::uint64_t{490266903}, std::uint64_t{3554424721}));

// ---- Faults found by hand, each shown as it was found ----

std::vector<std::string> Repeated(const std::string &Character, int Count) {
    std::vector<std::string> Line(static_cast<std::size_t>(Count), Character);
    return Line;
}

// Taking back a line of several rows clears each of them, whether by Esc or
// by a resize that lays the line out anew.
TEST(Erasing, EscClearsEveryRowOfALongLine) {
    TerminalSession Session(Environment(), {.Rows = 10, .Columns = 20});
    const std::vector<std::string> Line = Repeated("a", 56);  // with the prompt, five rows
    ExpectLine(Session, {}, 20, 10, "the prompt");
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, 20, 10, "typed");
    Session.Send("\x1b");
    ExpectLine(Session, {}, 20, 10, "after Esc");
}

TEST(Erasing, ResizingNarrowerAndBackLeavesNoStrayRows) {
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
TEST(ScreenChanges, AResizeWhileKeysAreEchoedIsRedrawn) {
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

// Ctrl-Z with keys typed ahead, and a stop right after each continue: every
// time the program is stopped, the terminal is as it was found.
TEST(ScreenChanges, EveryStopFindsTheTerminalAsFound) {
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
TEST(HangUp, DuringTheEscWaitIsAReadError) {
    TerminalSession Session(Environment({"ESCDELAY=3000"}), {.Ignored = {SIGHUP}});
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("12\x1b");
    ExpectLine(Session, Characters("12"), 80, 25, "typed");
    Session.HangUp();
    EXPECT_EQ(Session.WaitForExit(), 100);
}

// A character whose bytes arrive apart, as over a slow or lossy link, is
// one character however late its rest comes; a byte that cannot continue
// it ends it as an unknown one, "?", and is a key of its own.
TEST(Keys, ACharacterWhoseBytesArriveApartIsOneCharacter) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    for (const std::string Piece : {"1", "\xd0", "\x9f", "\xe2", "\x82", "\xac", "2", "\xd0", "x"}) {
        Session.Send(Piece);
        Session.Settle(120ms);
    }
    ExpectLine(Session, Characters("1П€2?x"), 80, 25, "the pieces");
}

// A mouse report in the old X10 form, which a program before this one may
// have left the terminal sending, is a key that does nothing: ESC [ M and
// three bytes of the button and the position.
TEST(Keys, AnX10MouseReportDoesNothing) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send(
        "4\x1b[M !!\x1b[M#\x7f\xff"
        "5");
    ExpectLine(Session, Characters("45"), 80, 25, "after the reports");
}

// Ctrl-S and Ctrl-Q are keys like the others: nothing stops the echo.
TEST(Keys, CtrlSAndCtrlQAreIgnoredAndTheEchoGoesOn) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send(
        "\x13"
        "5");
    ExpectLine(Session, Characters("5"), 80, 25, "after Ctrl-S");
    Session.Send(
        "\x11"
        "6");
    ExpectLine(Session, Characters("56"), 80, 25, "after Ctrl-Q");
}

#ifdef ARRAY_EXERCISE_FAULTS
// Keys counted in a burst that the terminal then discards (Ctrl-C whose
// SIGINT the parent ignored discards what is not yet read): the count
// never makes the program block outside its wait, so the next key is
// echoed at once. The count is made slow here, so that Ctrl-C comes after it.
TEST(Keys, ABurstTheTerminalDiscardsAfterItsCountBlocksNothing) {
    TerminalSession Session(Environment({"FAULT=slow-count:300", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}),
                            {.Ignored = {SIGINT}});
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("123456789");
    Session.Settle(100ms);  // counted, and not yet read
    Session.Send("\x03");
    Session.Settle(500ms);
    Session.Send("7");
    ExpectLine(Session, Characters("7"), 80, 25, "the key after the discarded ones");
    Session.Send("\x1b");
    ExpectLine(Session, {}, 80, 25, "a lone Esc after them");
}

// The start, both clears and the prompt, is one write. The echo of keys
// typed ahead is written once they are used up: a paste of a whole line in a
// few writes, not one a character, and a single key at once in one.
TEST(Keys, TheStartAndASingleKeyAreOneWriteEachAndAPasteAFew) {
    const std::string Log = ProcessFolder() + "/writes-of-a-paste";
    const auto Writes = [&] {
        std::ifstream Lines(Log);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(Lines), {}, '\n'));
    };
    TerminalSession Session(
        Environment({"FAULT=count-writes:" + Log, std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}));
    ExpectLine(Session, {}, 80, 25, "the prompt");
    EXPECT_EQ(Writes(), 1) << "the two clears and the prompt\n" << Session.Describe();
    const int BeforePaste = Writes();
    const std::string Paste = std::string(LineCapacity - 1, ' ') + "5";
    Session.Send(Paste);
    ExpectLine(Session, Characters(Paste), 80, 25, "the paste");
    EXPECT_LE(Writes() - BeforePaste, 3) << Session.Describe();
    const int BeforeKey = Writes();
    Session.Send("\x7f");
    ExpectLine(Session, Characters(Paste.substr(0, Paste.size() - 1)), 80, 25, "one key");
    Session.Settle(50ms);
    EXPECT_EQ(Writes() - BeforeKey, 1) << Session.Describe();
}
#endif

// In a plain ASCII locale the texts are UTF-8, and so are the keys.
TEST(Keys, TheCLocaleTakesUtf8Keys) {
    TerminalSession Session(Environment({"LC_ALL=C"}));
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("Жé5");
    ExpectLine(Session, Characters("Жé5"), 80, 25, "typed");
    Session.Send("\x7f\x7f");
    ExpectLine(Session, Characters("Ж"), 80, 25, "two characters taken back");
}

// ESCDELAY sets the wait for a lone Esc; a value that is no whole number
// from 0 to 10000 keeps 50 ms. With a second's wait, "[A" that comes 300 ms
// after Esc still completes an arrow key; with 50 ms, Esc has cleared the
// line by then and "[A" is typed.
struct EscapeWaitCase {
    const char *Setting;
    const char *Shown;
};

void PrintTo(const EscapeWaitCase &Case, std::ostream *Out) { *Out << Case.Setting; }

class EscapeWait : public testing::TestWithParam<EscapeWaitCase> {};

TEST_P(EscapeWait, DecidesWhetherALateSequenceIsOneKey) {
    TerminalSession Session(Environment({GetParam().Setting}));
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("5");
    ExpectLine(Session, Characters("5"), 80, 25, "typed");
    Session.Send("\x1b");
    Session.Settle(std::chrono::milliseconds(300));
    Session.Send("[A");
    ExpectLine(Session, Characters(GetParam().Shown), 80, 25, GetParam().Setting);
    Session.Settle(std::chrono::milliseconds(100));
    EXPECT_EQ(Difference(Session, Characters(GetParam().Shown), 80, 25), "") << Session.Describe();
}

INSTANTIATE_TEST_SUITE_P(Settings, EscapeWait,
                         testing::Values(EscapeWaitCase{"ESCDELAY=1000", "5"}, EscapeWaitCase{"ESCDELAY=", "[A"},
                                         EscapeWaitCase{"ESCDELAY=20000", "[A"}, EscapeWaitCase{"ESCDELAY=1s", "[A"}),
                         [](const testing::TestParamInfo<EscapeWaitCase> &Info) {
                             return std::string(Info.index == 0   ? "Long"
                                                : Info.index == 1 ? "Unset"
                                                : Info.index == 2 ? "TooLong"
                                                                  : "NotANumber");
                         });

// tmux and GNU screen hold an Esc back and then send it with the key typed
// after it; a fast typist does the same within the wait. The Esc clears the
// line and the key is typed, whatever it is, and at once: the key ends the
// wait, however long it is.
TEST(Keys, EscAndTheNextKeyInOneBurstClearTheLineAndTypeTheKey) {
    TerminalSession Session(Environment({"ESCDELAY=10000"}));
    ExpectLine(Session, {}, 80, 25, "the prompt");
    for (const std::string Next : {"7", "$", "-", " ", "ж", "Z"}) {
        Session.Send("12345");
        ExpectLine(Session, Characters("12345"), 80, 25, "typed before Esc " + Next);
        Session.Send("\x1b" + Next);
        ExpectLine(Session, Characters(Next), 80, 25, "Esc " + Next, Placement::FromTheTop);
        Session.Send("\x7f");
        ExpectLine(Session, {}, 80, 25, "Esc " + Next + " taken back");
    }
    Session.Send(
        "12345\x1b\x7f\x1b\x1b"
        "7\r");  // Alt+Backspace, Esc Esc: each an Esc, then the key
    ASSERT_TRUE(Session.WaitForText(1, HeaderX)) << Session.Describe();
    EXPECT_EQ(Session.Row(0), Prompt + "7");
    Session.Send("q");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
}

// The Esc wait ends on time while the window keeps changing, as when it is
// dragged: the signals do not make the wait start again, and the keys after
// it are keys of their own.
TEST(Keys, TheEscWaitEndsOnTimeWhileTheWindowKeepsChanging) {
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
class Resizing : public testing::TestWithParam<RowsOnResize> {};

TEST_P(Resizing, ShowsThePromptAndTheLineOnceAtTheNewWidth) {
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

TEST_P(Resizing, ShowsTheBlankLinesTypedBeforeTheLineOnce) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send("   \r\r5 " + std::string(40, 'q'));
    ASSERT_TRUE(Session.WaitForText(2, "5 " + std::string(40, 'q'))) << Session.Describe();
    Session.Resize(25, 20, GetParam());
    const std::vector<std::string> Wanted{"Введите длину массив", "а X:=", "", "5 " + std::string(18, 'q'),
                                          std::string(20, 'q'),   "qq",    ""};
    ASSERT_TRUE(Session.WaitUntil([&] {
        for (std::size_t Row = 0; Row < Wanted.size(); ++Row) {
            if (Session.Row(static_cast<int>(Row)) != Wanted[Row]) return false;
        }
        return Session.CursorRow() == 5 && Session.CursorColumn() == 2;
    })) << Session.Describe();
}

std::string NameOf(const testing::TestParamInfo<RowsOnResize> &Info) {
    switch (Info.param) {
        case RowsOnResize::Kept: return "RowsKept";
        case RowsOnResize::Rewrapped: return "RowsRewrapped";
        case RowsOnResize::RewrappedFromTheBottom: break;
    }
    return "RowsRewrappedFromTheBottom";
}

INSTANTIATE_TEST_SUITE_P(Terminals, Resizing, testing::Values(RowsOnResize::Kept, RowsOnResize::Rewrapped), NameOf);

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

INSTANTIATE_TEST_SUITE_P(Terminals, Dragging,
                         testing::Values(RowsOnResize::Kept, RowsOnResize::Rewrapped,
                                         RowsOnResize::RewrappedFromTheBottom),
                         NameOf);

// Without a terminfo entry nothing above the cursor's row can be erased,
// but what stands on that row can: Esc on a wrapped line takes it back, and
// what is typed next stands where the cursor is.
TEST(Erasing, OnADumbTerminalEscTakesBackTheCursorsRow) {
    TerminalSession Session(Environment({"TERM=dumb"}));
    ASSERT_TRUE(Session.WaitForText(0, Prompt.substr(0, Prompt.size() - 1))) << Session.Describe();
    Session.Send(std::string(54, 'b') + "cde-x9");
    ASSERT_TRUE(Session.WaitForText(1, "cde-x9")) << Session.Describe();
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitForText(1, "")) << Session.Describe();
    EXPECT_EQ(Session.CursorRow(), 1);
    EXPECT_EQ(Session.CursorColumn(), 0);
    Session.Send("42");
    ASSERT_TRUE(Session.WaitForText(1, "42")) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 2);
}

// Ctrl-Z and fg, then a resize: a terminal that rewraps its rows has laid
// out anew the line drawn after fg and the shell's lines above it, where no
// count of rows can find its start, and one that keeps them has not. Either
// way all the screen held goes into the history, and the prompt and the
// line stand once, from the top, at each width after.
TEST_P(Resizing, AfterAStopShowThePromptAndTheLineOnceFromTheTop) {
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
TEST_P(Resizing, AddNothingToTheHistory) {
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

// The window narrowed below the prompt's width: the repaint counts the rows
// the prompt now wraps onto, so that Esc erases the typed text alone.
TEST(Resizing, BelowThePromptsWidthKeepsCountOfThePromptsRows) {
    TerminalSession Session(Environment(), {.Rows = 6, .Columns = 40});
    ASSERT_TRUE(Session.WaitForText(0, Prompt.substr(0, Prompt.size() - 1))) << Session.Describe();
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
// pushes nothing more into the history.
TEST(Resizing, WithMoreLinesThanRowsRepaintsOnlyWhatFits) {
    TerminalSession Session(Environment(), {.Rows = 6, .Columns = 40});
    ASSERT_TRUE(Session.WaitForText(0, Prompt.substr(0, Prompt.size() - 1))) << Session.Describe();
    for (int Line = 1; Line <= 8; ++Line) Session.Send("\r");
    Session.Send("12345");
    ASSERT_TRUE(Session.WaitForText(5, "12345")) << Session.Describe();
    const std::size_t History = Session.History().size();
    Session.Resize(6, 20);
    Session.Send("6");
    ASSERT_TRUE(Session.WaitForText(5, "123456")) << Session.Describe();
    EXPECT_EQ(Session.History().size(), History) << Session.Describe();
    for (int Row = 0; Row < 5; ++Row) EXPECT_EQ(Session.Row(Row), "") << Session.Describe();
}

// A line taller than the window: its first rows have scrolled off the top,
// where nothing can erase them. While every row is the program's own, Esc
// lays the prompt out from the top again, as after a resize that wrote the
// line's last rows only.
TEST(Erasing, EscOnALineTallerThanTheWindowShowsThePromptAgain) {
    for (const bool Resized : {false, true}) {
        SCOPED_TRACE(Resized ? "after a resize" : "as typed");
        TerminalSession Session(Environment(), {.Rows = 5, .Columns = 20});
        ExpectLine(Session, {}, 20, 5, "the prompt");
        const std::string Digits(LineCapacity, '1');
        // The last row of the line, at a width: all ones, as many as its columns.
        const auto ShowsTheEnd = [&](int Columns) {
            const int Last = (PromptColumns + LineCapacity) % Columns;
            return Session.CursorColumn() == Last &&
                   Session.Row(Session.CursorRow()) == std::string(static_cast<std::size_t>(Last), '1');
        };
        Session.Send(Digits);
        ASSERT_TRUE(Session.WaitUntil([&] { return ShowsTheEnd(20); })) << Session.Describe();
        if (Resized) {
            Session.Resize(5, 21);
            ASSERT_TRUE(Session.WaitUntil([&] { return ShowsTheEnd(21); })) << Session.Describe();
        }
        Session.Send("\x1b");
        ExpectLine(Session, {}, Resized ? 21 : 20, 5, "after Esc", Placement::FromTheTop);
    }
}

// A continue with no stop (kill -CONT) leaves a line of two rows standing as
// it stood: nothing is written again below it.
TEST(Redraw, AContinueWithNoStopLeavesTheLineAsItStands) {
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

// In CP866 the bytes 0x80 to 0x9F are the capital letters, which the
// program's own texts write (the В of "Введите" is 0x82): a terminal that
// shows CP866 takes none of them for a control, and they are echoed.
TEST(Keys, CodePage866CapitalsAreEchoedAsTheyAre) {
    const std::vector<std::string> Locale = MadeLocale("ru_RU.IBM866");
    if (Locale.empty()) GTEST_SKIP() << "no locale sources to make ru_RU.IBM866 from";
    TerminalSession Session(Environment(Locale));
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().ends_with("X:= "); })) << Session.Describe();
    Session.Send("3 \x82\x8f\x9f\xa0");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().ends_with("X:= 3 \x82\x8f\x9f\xa0"); }))
        << Escaped(Session.Transcript());
}

// In an 8-bit charset such as KOI8-R, a typed byte from 0x80 to 0x9F is a
// character there, but could drive a terminal in 8-bit mode (0x9B is CSI):
// it is echoed as "?".
TEST(Keys, BytesThatCouldActAsC1ControlsAreEchoedAsQuestionMarks) {
    const std::vector<std::string> Locale = MadeLocale("ru_RU.KOI8-R");
    if (Locale.empty()) GTEST_SKIP() << "no locale sources to make ru_RU.KOI8-R from";
    TerminalSession Session(Environment(Locale));
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().ends_with("X:= "); })) << Session.Describe();
    Session.Send(
        "3 \x9b"
        "2J\x9bH\xc1");
    ASSERT_TRUE(Session.WaitUntil([&] { return Session.Transcript().ends_with("X:= 3 ?2J?H\xc1"); }))
        << Session.Describe();
    EXPECT_EQ(Session.Transcript().find('\x9b'), std::string::npos) << Session.Describe();
}

}  // namespace
