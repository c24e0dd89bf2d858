// Terminal types and their terminfo entries: terminals without the usual
// capabilities, entries made for a test, crafted ones, padding, an unknown
// TERM, and whose wrap a full row is.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace {

using namespace testing_support;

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
                                "padded|vt100 padding from 1 Mbaud,\n\txon@, pb#1000000, use=vt100,\n", false},
                    PaddingCase{"AtThePaddingSpeed",
                                "padded|vt100 padding from 38400 baud,\n\txon@, pb#38400, use=vt100,\n", true}),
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
class Unusable : public testing::TestWithParam<const char *> {};

TEST_P(Unusable, WorksWithoutControlSequences) {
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

INSTANTIATE_TEST_SUITE_P(TerminalTypes, Unusable, testing::Values("TERM=", "TERM=dumb"),
                         [](const testing::TestParamInfo<const char *> &Info) {
                             const std::string Name = std::string(Info.param).substr(5);
                             return Name.empty()     ? std::string("Unset")
                                    : Name == "dumb" ? Name
                                                     : std::string("Unknown");
                         });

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

}  // namespace
