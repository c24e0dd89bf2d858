// Typing the length at a terminal: the editing keys, Esc over the rows of a
// wrapped line, the line's limit, the keys as terminals and links send them,
// the wait after a lone Esc, the final key, and keys in other charsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace {

using namespace testing_support;

TEST(Editing, EditingKeysTakeBackAndDropWithoutStrayCharacters) {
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

TEST(Editing, BackspaceCrossesBackOverTheRowBoundaryOfAWrappedLine) {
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

TEST(Editing, AMultiByteCharacterCountsAndIsErasedAsOne) {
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

TEST(Editing, ALineHoldsAtMost126Characters) {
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

// Esc on a line the terminal wrapped over several rows takes back every
// row of it, whatever the width, and on vt100, which has no column address
// (hpa), by CR and moves right; the length typed next stands after the
// prompt, and the run goes on below it.
struct WrappedEscCase {
    const char *Name;
    const char *Term;
    int Columns;
    int Typed;        // characters typed before Esc
    bool WithoutHpa;  // the entry has no hpa, so none may be sent
};

void PrintTo(const WrappedEscCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EscOnAWrappedLine : public testing::TestWithParam<WrappedEscCase> {};

TEST_P(EscOnAWrappedLine, TakesBackEveryRow) {
    const WrappedEscCase &Case = GetParam();
    TerminalSession Session(Environment({std::string("TERM=") + Case.Term}), {.Columns = Case.Columns});
    ExpectLine(Session, {}, Case.Columns, 25, "the prompt");
    const std::vector<std::string> Line = Repeated("8", Case.Typed);
    Session.Send(Joined(Line));
    ExpectLine(Session, Line, Case.Columns, 25, "typed");
    Session.Send("\x1b");
    ExpectLine(Session, {}, Case.Columns, 25, "after Esc");
    if (Case.WithoutHpa) {
        EXPECT_EQ(Session.Transcript().find('G'), std::string::npos) << "hpa sent:\n" << Session.Describe();
    }
    EnterLength(Session, "2", Case.Columns);
    ExpectExerciseRows(Session, static_cast<int>(TextRows(Prompt + "2", Case.Columns).size()), 2, Case.Columns);
    ExpectNormalEnd(Session);
}

INSTANTIATE_TEST_SUITE_P(Editing, EscOnAWrappedLine,
                         testing::Values(WrappedEscCase{"TwoRows", "xterm", 80, 70, false},
                                         WrappedEscCase{"FiveNarrowRows", "xterm", 20, 56, false},
                                         WrappedEscCase{"Vt100WithoutHpa", "vt100", 80, 70, true}),
                         [](const testing::TestParamInfo<WrappedEscCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// Without a terminfo entry nothing above the cursor's row can be erased,
// but what stands on that row can: Esc on a wrapped line takes it back, and
// what is typed next stands where the cursor is.
TEST(Editing, OnADumbTerminalEscTakesBackTheCursorsRow) {
    TerminalSession Session(Environment({"TERM=dumb"}));
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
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

// A line taller than the window: its first rows have scrolled off the top,
// where nothing can erase them. While every row is the program's own, Esc
// lays the prompt out from the top again, as after a resize that wrote the
// line's last rows only.
TEST(Editing, EscOnALineTallerThanTheWindowShowsThePromptAgain) {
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

TEST(Editing, KeysTypedBeforeThePromptAreKept) {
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

INSTANTIATE_TEST_SUITE_P(Editing, FinalKey,
                         testing::Values(FinalKeyCase{"ArrowThenAKey", "\x1b[Az", "z"},
                                         FinalKeyCase{"CyrillicThenAKey", "\xd0\x96z", "z"},
                                         FinalKeyCase{"AltUpAsRxvtSendsIt", "\x1b\x1b[Az", "z"},
                                         FinalKeyCase{"AltUpInApplicationMode", "\x1b\x1bOAz", "z"},
                                         FinalKeyCase{"AltCyrillic", "\x1b\xd0\x96z", "z"},
                                         FinalKeyCase{"AltLetter", "\x1bxz", "z"}),
                         [](const testing::TestParamInfo<FinalKeyCase> &Info) { return std::string(Info.param.Name); });

// Emacs's M-x shell: its terminal in line mode with the echo off, TERM
// dumb, and the buffer showing what is typed and its line end. The program
// reads the line as the terminal gives it and echoes none of it; the final
// key comes with its line, read whole, and no line break of the program's
// follows it. (The test shows the typing, as the buffer would.)
TEST(Editing, WhereSomeoneElseShowsTheTypingNothingIsEchoedTwice) {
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

// Only the keyboard replaced by a pipe: the terminal's echo is off for the
// whole run, so keys typed meanwhile do not show, and the final key, which
// comes later from the pipe, is waited for.
TEST(Editing, WithStdinAPipeKeysTypedAtTheTerminalDoNotShow) {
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

// A terminal that is not in canonical mode gives each key as it comes; with
// stdout a pipe, the line is read from it a byte at a time, so that the key
// typed after it in the same burst is left for the final key.
TEST(Editing, AKeyTypedRightAfterTheLineAtARawTerminalIsTheFinalKey) {
    TerminalSession Session(Environment(), {.Output = StdoutTo::Pipe, .Canonical = false});
    Session.Settle(100ms);
    Session.Send("5\nq");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.UnreadInput(), "");
    EXPECT_TRUE(Session.SettingsUnchanged());
}

// A character whose bytes arrive apart, as over a slow or lossy link, is
// one character however late its rest comes; a byte that cannot continue
// it ends it as an unknown one, "?", and is a key of its own.
TEST(Editing, ACharacterWhoseBytesArriveApartIsOneCharacter) {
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
TEST(Editing, AnX10MouseReportDoesNothing) {
    TerminalSession Session;
    ExpectLine(Session, {}, 80, 25, "the prompt");
    Session.Send(
        "4\x1b[M !!\x1b[M#\x7f\xff"
        "5");
    ExpectLine(Session, Characters("45"), 80, 25, "after the reports");
}

// Ctrl-S and Ctrl-Q are keys like the others: nothing stops the echo.
TEST(Editing, CtrlSAndCtrlQAreIgnoredAndTheEchoGoesOn) {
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
TEST(Editing, ABurstTheTerminalDiscardsAfterItsCountBlocksNothing) {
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
TEST(Editing, TheStartAndASingleKeyAreOneWriteEachAndAPasteAFew) {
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
TEST(Editing, TheCLocaleTakesUtf8Keys) {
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
    const char *Name;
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

INSTANTIATE_TEST_SUITE_P(Editing, EscapeWait,
                         testing::Values(EscapeWaitCase{"Long", "ESCDELAY=1000", "5"},
                                         EscapeWaitCase{"Unset", "ESCDELAY=", "[A"},
                                         EscapeWaitCase{"TooLong", "ESCDELAY=20000", "[A"},
                                         EscapeWaitCase{"NotANumber", "ESCDELAY=1s", "[A"}),
                         [](const testing::TestParamInfo<EscapeWaitCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// tmux and GNU screen hold an Esc back and then send it with the key typed
// after it; a fast typist does the same within the wait. The Esc clears the
// line and the key is typed, whatever it is, and at once: the key ends the
// wait, however long it is.
TEST(Editing, EscAndTheNextKeyInOneBurstClearTheLineAndTypeTheKey) {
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

// In CP866 the bytes 0x80 to 0x9F are the capital letters, which the
// program's own texts write (the В of "Введите" is 0x82): a terminal that
// shows CP866 takes none of them for a control, and they are echoed.
TEST(Editing, CodePage866CapitalsAreEchoedAsTheyAre) {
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
TEST(Editing, BytesThatCouldActAsC1ControlsAreEchoedAsQuestionMarks) {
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
