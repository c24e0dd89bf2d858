// The console's own parts, each on its own: number fields, the output
// buffer, the error report, terminfo's string parameters, the printable-ASCII
// scan, the seed and the generator, the key decoder reading from a pipe, and
// the echo of a plain line in each charset.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "array_io.h"
#include "console.h"
#include "console/charset.h"
#include "console/formatters.h"
#include "console/keys.h"
#include "console/output_buffer.h"
#include "console/plain_echo.h"
#include "console/random.h"
#include "console/screen.h"
#include "console/terminfo.h"
#include "made_locale.h"

namespace {

using console::KeyCode;

TEST(NumberField, PadsOnTheLeftAndNeverCuts) {
    const struct {
        long Value;
        int Width;
        std::string Field;
    } Cases[] = {{7, 5, "    7"},  {-50, 5, "  -50"},     {0, 5, "    0"},
                 {50, 5, "   50"}, {-32768, 5, "-32768"}, {123456, 5, "123456"},
                 {-7, 1, "-7"},    {5, 0, "5"},           {LONG_MIN, 5, std::to_string(LONG_MIN)}};  // 32 or 64 bits
    for (const auto &Case : Cases) {
        char Field[96];
        const int Length = console::FormatNumber(Case.Value, Case.Width, Field);
        EXPECT_EQ(std::string(Field, static_cast<std::size_t>(Length)), Case.Field) << Case.Value;
    }
}

// Against printf's "%*ld" (its width capped at the longest field): every
// value at every width, drawn at random over each count of digits, and the
// edges of each power of ten, where a digit pair ends the number.
TEST(NumberField, IsWhatPrintfGivesForAnyValue) {
    const auto Expect = [](long Value, int Width) {
        char Field[console::NumberFieldSize];
        const int Length = console::FormatNumber(Value, Width, Field);
        char Printed[console::NumberFieldSize];
        (void)std::snprintf(Printed, sizeof Printed, "%*ld", std::min(Width, console::MaxFieldWidth), Value);
        return std::string(Field, static_cast<std::size_t>(Length)) == Printed;
    };
    std::vector<long> Values = {LONG_MIN, LONG_MAX, LONG_MIN + 1};
    for (long Power = 1; Power <= LONG_MAX / 10; Power *= 10) {
        for (const long Near : {Power - 1, Power, Power + 1, 10 * Power - 1})
            Values.insert(Values.end(), {Near, -Near});
    }
    const unsigned Seed = std::random_device{}();
    std::mt19937_64 Draw(Seed);
    for (int Draws = 0; Draws < 20000; ++Draws) {
        long Value = static_cast<long>(Draw() % static_cast<unsigned long>(LONG_MAX));
        for (auto Cut = Draw() % 19; Cut > 0; --Cut) Value /= 10;  // any count of digits
        Values.push_back(Draw() % 2 == 0 ? Value : -Value);
    }
    for (const long Value : Values) {
        for (const int Width : {0, 1, 5, 8, 9, 20, 64, 65, 100})
            ASSERT_TRUE(Expect(Value, Width)) << "seed " << Seed << ": " << Value << " in " << Width;
    }
}

// What goes out is what was appended, in order, whatever the sizes: bytes
// that fit, that fill the buffer to the byte, that overflow it, and blocks
// longer than it, with writes between, against their concatenation.
TEST(OutputBuffer, WritesWhatWasAppendedWhateverTheSizes) {
    const unsigned Seed = std::random_device{}();
    std::mt19937 Draw(Seed);
    char Name[] = "/tmp/output-buffer-XXXXXX";
    const int File = mkstemp(Name);
    ASSERT_GE(File, 0);
    unlink(Name);
    const int Stdout = dup(STDOUT_FILENO);
    (void)std::fflush(stdout);
    dup2(File, STDOUT_FILENO);
    std::string Appended;
    bool Written = true;
    for (int Step = 0; Step < 3000 && Written; ++Step) {
        const std::size_t Sizes[] = {Draw() % 16, Draw() % 300, Draw() % 4200, 4096 - Appended.size() % 4096};
        std::string Bytes(Sizes[Draw() % 4], '\0');
        for (char &Byte : Bytes) Byte = static_cast<char>('a' + Draw() % 26);
        console::AppendOutput(Bytes.data(), Bytes.size());
        Appended += Bytes;
        if (Draw() % 50 == 0) Written = console::WriteOutput();
    }
    Written = console::WriteOutput() && Written;
    dup2(Stdout, STDOUT_FILENO);
    close(Stdout);
    ASSERT_TRUE(Written);
    std::string Out(Appended.size() + 1, '\0');
    const ssize_t Read = pread(File, Out.data(), Out.size(), 0);
    close(File);
    ASSERT_EQ(Read, static_cast<ssize_t>(Appended.size())) << "seed " << Seed;
    Out.resize(Appended.size());
    EXPECT_TRUE(Out == Appended) << "seed " << Seed;
}

TEST(RuntimeErrorReport, HasThreeDigitsAndTwoHexWords) {
    char Report[console::RuntimeErrorReportSize];
    console::FormatRuntimeError(106, InOutSite{0x0001, 0x0002}, Report);
    EXPECT_STREQ(Report, "Runtime error 106 at 0001:0002.");
    const int Length = console::FormatRuntimeError(5, InOutSite{0xABCD, 0x00EF}, Report);
    EXPECT_STREQ(Report, "Runtime error 005 at ABCD:00EF.");
    EXPECT_EQ(Length, 31);
    // The longest report and its NUL fill the buffer (a sanitized build sees a byte past it).
    EXPECT_EQ(console::FormatRuntimeError(999, InOutSite{0xFFFF, 0xFFFF}, Report), console::RuntimeErrorReportSize - 1);
    EXPECT_STREQ(Report, "Runtime error 999 at FFFF:FFFF.");
}

// The seed is the time of day in hundredths of a second: moments a
// hundredth, a second, a minute or an hour apart give other seeds, and the
// same time of day on another day gives the same.
// The locales the tests make: an empty folder that a failed localedef left
// where a locale should be is none, so that a test of that locale skips
// rather than run in the C locale; a locale made is its files.
TEST(MadeLocale, IsItsFilesNotAnEmptyFolder) {
    const std::string Nowhere = "xx_XX.KOI8-R";  // no system has its sources
    std::filesystem::create_directories(testing_support::ProcessFolder() + "/" + Nowhere);
    EXPECT_TRUE(testing_support::MadeLocale(Nowhere).empty());
    if (!std::filesystem::exists("/usr/share/i18n/locales/ru_RU")) GTEST_SKIP() << "no locale sources for ru_RU";
    const std::vector<std::string> Made = testing_support::MadeLocale("ru_RU.KOI8-R");
    ASSERT_FALSE(Made.empty());
    EXPECT_TRUE(std::filesystem::exists(testing_support::ProcessFolder() + "/ru_RU.KOI8-R/LC_CTYPE"));
}

// A terminfo entry crafted to use a parameter as a string, where the
// program passes a number: the capability counts as missing, never as one
// that makes the library read the memory the number names.
TEST(Terminfo, ACapabilityThatTakesAStringIsTold) {
    const struct {
        const char *Capability;
        bool TakesAString;
    } Cases[] = {
        {"\x1b[%i%p1%dG", false},
        {"\x1b[%p1%dA", false},
        {"%p1%s", true},
        {"\x1b[%p1%:-5sG", true},
        {"%p1%l%d", true},
        {"%p1%10s", true},
        {"%'s'%p1%d", false},
        {"%'c%s", false},  // the library takes the byte after the constant for its closing quote, whatever it is
        {"%Ps%gs%p1%d", false},
        {"%%s%p1%d", false},
        {"%p1%02d", false},
        {"%p1%{1}%+%d", false},
        {"%?%p1%t%s%;", true},
        {"%", false},
        {"%'", false},
        {"", false},
        // The scan ends at the capability's end, whatever follows it in memory.
        {"%\0%s", false},
        {"%P\0%s", false},
        {"%'x\0%s", false},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(console::TakesAString(Case.Capability), Case.TakesAString) << Case.Capability;
}

TEST(Seed, IsTheTimeOfDayInHundredths) {
    const timespec Moment{19 * 86400 + 13 * 3600 + 5 * 60 + 7, 990'000'000};
    EXPECT_EQ(console::SeedForTime(Moment), ((13U * 60 + 5) * 60 + 7) * 100 + 99);
    for (const time_t Later : {time_t{1}, time_t{60}, time_t{3600}}) {
        EXPECT_NE(console::SeedForTime(timespec{Moment.tv_sec + Later, Moment.tv_nsec}), console::SeedForTime(Moment))
            << Later << " s later";
    }
    EXPECT_NE(console::SeedForTime(timespec{Moment.tv_sec, 980'000'000}), console::SeedForTime(Moment));
    EXPECT_EQ(console::SeedForTime(timespec{Moment.tv_sec + 86400, Moment.tv_nsec + 5'000'000}),
              console::SeedForTime(Moment));
}

// The same seed gives the same elements on every architecture: the engine is
// the standard's, and the product is formed as x87 forms it. These are the
// elements amd64 gives, for the first and the last moment of a day and two
// between.
TEST(Generator, GivesTheSameElementsForTheSameSeedEverywhere) {
    const struct {
        std::uint64_t Seed;
        std::vector<int> Elements;
    } Cases[] = {
        // clang-format off: a seed and its elements to a line
        {0U, {-34, 49, -46, 10, 4, -44, 13, -8, 34, 41, -8, 16, 43, -16, -25, -6, 29, 20, 6, -21}},
        {4321000U, {-21, 21, -2, 30, 48, -21, -28, -15, 33, 20, -36, 14, -10, -43, 8, 50, -48, -34, -20, -11}},
        {6543210U, {30, 25, 43, -49, -34, -6, -25, 49, 12, -49, 17, 3, -2, 34, -23, 28, 43, -7, 1, -47}},
        {8639999U, {40, -3, -34, -34, 4, -16, 22, -16, -9, 3, -35, 38, 37, 8, 5, -20, -8, -47, 46, -38}}
        // clang-format on
    };
    for (const auto &Case : Cases) {
        console::SeedGenerator(Case.Seed);
        std::vector<int> Elements;
        Elements.reserve(Case.Elements.size());
        for (std::size_t i = 0; i < Case.Elements.size(); ++i) Elements.push_back(ElementFromReal(RandomReal()));
        EXPECT_EQ(Elements, Case.Elements) << "seed " << Case.Seed;
    }
}

// The generator twists its words one at a time as they are used; its
// numbers are std::mt19937_64's for any seed, across several rounds of the
// state.
TEST(Generator, GivesTheNumbersOfTheStandardMersenneTwister) {
    const std::uint64_t First = std::random_device{}();
    std::mt19937_64 Seeds(First);
    for (int Trial = 0; Trial < 20; ++Trial) {
        const std::uint64_t Seed = Trial == 0 ? 0 : Seeds();
        std::mt19937_64 Model(Seed);
        console::SeedGenerator(Seed);
        for (int Index = 0; Index < 1000; ++Index) {
            ASSERT_EQ(console::NextRandomBits(), Model())
                << "seed " << Seed << " (from " << First << "), number " << Index;
        }
    }
}

// The scan for printable ASCII, which the echo and the screen take a run at
// a time, against the byte-by-byte rule: every byte value at every place of
// lines longer than the scan's blocks of 64, and random lines (the seed is
// printed) of bytes near the rule's edges.
TEST(PrintableAsciiRun, EndsAtTheFirstByteThatIsNotPrintableAscii) {
    const auto Model = [](const std::string &Bytes) {
        std::size_t Run = 0;
        while (Run < Bytes.size() && Bytes[Run] >= 0x20 && Bytes[Run] < 0x7F) ++Run;
        return Run;
    };
    for (int Value = 0; Value < 256; ++Value) {
        for (std::size_t At = 0; At < 140; ++At) {
            std::string Line(140, 'a');
            Line[At] = static_cast<char>(Value);
            ASSERT_EQ(console::PrintableAsciiRun(Line.data(), Line.size()), Model(Line))
                << "byte " << Value << " at " << At;
        }
    }
    const std::uint64_t Seed = std::random_device{}();
    std::mt19937_64 Random(Seed);
    const char Edges[] = {'\x00', '\x1f', ' ', '!', '~', '\x7f', '\x80', '\xa0', '\xff', 'a'};
    for (int Trial = 0; Trial < 2000; ++Trial) {
        std::string Line(std::uniform_int_distribution<std::size_t>(0, 299)(Random), 'a');
        for (char &Byte : Line) {
            if (Random() % 64 == 0)
                Byte = Edges[std::uniform_int_distribution<std::size_t>(0, sizeof Edges - 1)(Random)];
        }
        ASSERT_EQ(console::PrintableAsciiRun(Line.data(), Line.size()), Model(Line)) << "seed " << Seed;
    }
}

// The length of a UTF-8 character from its first byte.
TEST(Utf8Length, IsToldByTheFirstByte) {
    const struct {
        unsigned char Lead;
        int Length;
    } Cases[] = {{0x00, 1}, {'A', 1},  {0x7F, 1}, {0xC2, 2}, {0xD0, 2}, {0xDF, 2},
                 {0xE0, 3}, {0xE2, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}};
    for (const auto &Case : Cases) EXPECT_EQ(console::Utf8Length(Case.Lead), Case.Length) << int{Case.Lead};
}

// Writes Bytes into a pipe, decodes keys until its end.
class KeyDecoder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::UseUtf8Locale());
        ASSERT_EQ(pipe(Ends), 0);
        ASSERT_EQ(fcntl(Ends[0], F_SETFL, O_NONBLOCK), 0);  // an echo of nothing is read as nothing
    }
    void TearDown() override {
        close(Ends[0]);
        if (Ends[1] >= 0) close(Ends[1]);
    }
    void Type(const std::string &Bytes) const {
        ASSERT_EQ(write(Ends[1], Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    }
    std::vector<std::string> DecodeAll(const std::string &Bytes) {
        Type(Bytes);
        close(Ends[1]);
        Ends[1] = -1;
        std::vector<std::string> Keys;
        for (;;) {
            const console::Key Key = console::NextKey(Ends[0]);
            if (Key.Code == KeyCode::ReadError) return Keys;  // the end of the pipe
            Keys.push_back(Name(Key));
        }
    }
    static std::string Name(const console::Key &Key) {
        switch (Key.Code) {
            case KeyCode::Character: return {Key.Bytes, static_cast<std::size_t>(Key.Length)};
            case KeyCode::Enter: return "<enter>";
            case KeyCode::Backspace: return "<bs>";
            case KeyCode::Escape: return "<esc>";
            case KeyCode::Ignored: return "<ignored>";
            case KeyCode::ReadError: return "<error>";
            case KeyCode::WriteFailed: return "<write failed>";
            case KeyCode::Interrupted: return "<interrupted>";
        }
        return "?";
    }
    int Ends[2] = {-1, -1};
};

// Each key by its name: a character, Enter (CR or LF), Backspace (DEL or
// BS), and keys that do nothing (sequences, controls, characters that take
// no single column), each read whole. Sequences are read by their structure: CSI and SS3 with parameters up to
// the final byte, control strings up to BEL or ST. Any other byte after an
// ESC, a second ESC too, means the Esc key and begins the next key, as a
// multiplexer sends Esc and the next key in one burst; a byte that cannot
// continue a character is the next key, not swallowed.
struct SequenceCase {
    const char *Name;
    std::string Bytes;  // NUL among them too
    std::vector<std::string> Keys;
};

void PrintTo(const SequenceCase &Case, std::ostream *Out) { *Out << testing::PrintToString(Case.Bytes); }

// NOLINTNEXTLINE(misc-multiple-inheritance): GoogleTest's way to give a fixture parameters
class KeySequences : public KeyDecoder, public testing::WithParamInterface<SequenceCase> {};

TEST_P(KeySequences, AreReadByTheirStructure) { EXPECT_EQ(DecodeAll(GetParam().Bytes), GetParam().Keys); }

INSTANTIATE_TEST_SUITE_P(KeyDecoder, KeySequences,
                         testing::Values(SequenceCase{"Letter", "a", {"a"}},
                                         SequenceCase{"EnterAsCrAndAsLf", "\r\n", {"<enter>", "<enter>"}},
                                         SequenceCase{"DeleteAndBackspace", "\x7f\b", {"<bs>", "<bs>"}},
                                         SequenceCase{"Up", "\x1b[A1", {"<ignored>", "1"}},
                                         SequenceCase{"F1", "\x1bOP1", {"<ignored>", "1"}},
                                         SequenceCase{"F5", "\x1b[15~1", {"<ignored>", "1"}},
                                         SequenceCase{"F1OfTheLinuxConsole", "\x1b[[A1", {"<ignored>", "1"}},
                                         SequenceCase{"AltLetter", "\x1bx1", {"<esc>", "x", "1"}},
                                         SequenceCase{"Control",
                                                      "\x01"
                                                      "1",
                                                      {"<ignored>", "1"}},
                                         SequenceCase{"TwoByteCharacter", "\xd0\x96", {"Ж"}},
                                         SequenceCase{"NoCharacterAtAll", "\xff", {"?"}},
                                         SequenceCase{"TwoColumnsWide", "\xe4\xb8\x83", {"<ignored>"}},
                                         SequenceCase{"CombiningMark", "\xcc\x81", {"<ignored>"}},
                                         SequenceCase{"AltUp", "\x1b\x1b[A1", {"<esc>", "<ignored>", "1"}},
                                         // Ctrl-Space right after Esc: the NUL it sends is the next key, kept.
                                         SequenceCase{"EscThenANul",
                                                      std::string("\x1b\0"
                                                                  "1",
                                                                  3),
                                                      {"<esc>", "<ignored>", "1"}},
                                         SequenceCase{"EscTwice",
                                                      "\x1b\x1b"
                                                      "1",
                                                      {"<esc>", "<esc>", "1"}},
                                         SequenceCase{"ShiftF1", "\x1bO2P1", {"<ignored>", "1"}},
                                         SequenceCase{"CtrlUp", "\x1bO5A1", {"<ignored>", "1"}},
                                         SequenceCase{"CtrlRight", "\x1b[1;5C1", {"<ignored>", "1"}},
                                         SequenceCase{"ShiftUpAsRxvtSendsIt", "\x1b[a1", {"<ignored>", "1"}},
                                         SequenceCase{"CsiWithAnIntermediate", "\x1b[0 q1", {"<ignored>", "1"}},
                                         // The final bytes run from @ (here) to ~ (F5's).
                                         SequenceCase{"CsiEndedByAt", "\x1b[2@1", {"<ignored>", "1"}},
                                         SequenceCase{"BracketedPasteStart", "\x1b[200~1", {"<ignored>", "1"}},
                                         SequenceCase{"OscEndedByBel",
                                                      "\x1b]0;t\x07"
                                                      "1",
                                                      {"<ignored>", "1"}},
                                         SequenceCase{"OscEndedBySt", "\x1b]0;t\x1b\\1", {"<ignored>", "1"}},
                                         SequenceCase{"Dcs", "\x1bP1$r\x1b\\1", {"<ignored>", "1"}},
                                         SequenceCase{"Apc", "\x1b_x\x1b\\1", {"<ignored>", "1"}},
                                         SequenceCase{"Sos", "\x1bXs\x1b\\1", {"<ignored>", "1"}},
                                         SequenceCase{"PmEndedByBel",
                                                      "\x1b^p\x07"
                                                      "1",
                                                      {"<ignored>", "1"}},
                                         SequenceCase{"AnIntermediateAfterEsc", "\x1b(B1", {"<esc>", "(", "B", "1"}},
                                         SequenceCase{"DollarAfterEsc", "\x1b$1", {"<esc>", "$", "1"}},
                                         SequenceCase{"MinusAfterEsc", "\x1b-1", {"<esc>", "-", "1"}},
                                         SequenceCase{"BlankAfterEsc", "\x1b 1", {"<esc>", " ", "1"}},
                                         SequenceCase{"MultiByteCharacterAfterEsc",
                                                      "\x1b\xd0\xb6"
                                                      "1",
                                                      {"<esc>", "ж", "1"}},
                                         SequenceCase{"ControlAfterEsc",
                                                      "\x1b\x01"
                                                      "1",
                                                      {"<esc>", "<ignored>", "1"}},
                                         SequenceCase{"EnterAfterEsc", "\x1b\r", {"<esc>", "<enter>"}},
                                         SequenceCase{"AltBackspace",
                                                      "\x1b\x7f"
                                                      "1",
                                                      {"<esc>", "<bs>", "1"}},
                                         SequenceCase{"CsiCutByAControl",
                                                      "\x1b[1;5"
                                                      "\x01"
                                                      "1",
                                                      {"<ignored>", "<ignored>", "1"}},
                                         SequenceCase{"Ss3CutByANonFinal", "\x1bO\r", {"<ignored>", "<enter>"}},
                                         // A NUL is a byte like any other: it ends the sequence and is the next key.
                                         SequenceCase{"CsiCutByANul",
                                                      std::string("\x1b[1\0"
                                                                  "1",
                                                                  5),
                                                      {"<ignored>", "<ignored>", "1"}},
                                         SequenceCase{"CharacterCutShort", "\xc3(", {"?", "("}},
                                         SequenceCase{"InputEndsWithinACharacter", "\xd0\x96\xd0", {"Ж", "?"}}),
                         [](const testing::TestParamInfo<SequenceCase> &Info) { return std::string(Info.param.Name); });

TEST_F(KeyDecoder, TheEscWaitSettingIsAWholeNumberOfMillisecondsUpToTenSeconds) {
    const struct {
        const char *Name;
        const char *Text;
        int Wait;
    } Cases[] = {
        {"unset", nullptr, 50},          {"empty", "", 50},
        {"none at all", "0", 0},         {"short", "10", 10},
        {"the longest", "10000", 10000}, {"past the longest", "10001", 50},
        {"a second", "1000", 1000},      {"odd milliseconds", "1999", 1999},
        {"negative", "-1", 50},          {"with a unit", "25ms", 50},
        {"a leading blank", " 25", 50},  {"a fraction", "2.5", 50},
        {"leading zeros", "007", 7},     {"past any integer", "99999999999999999999", 50},
    };
    for (const auto &Case : Cases) EXPECT_EQ(console::EscapeWaitFrom(Case.Text), Case.Wait) << Case.Name;
}

TEST_F(KeyDecoder, ALoneEscIsTheEscKeyOnceTheWaitHasPassed) {
    Type("\x1b");
    EXPECT_EQ(Name(console::NextKey(Ends[0])), "<esc>");
    Type("[A");  // what comes after the wait is keys of its own
    EXPECT_EQ(Name(console::NextKey(Ends[0])), "[");
    EXPECT_EQ(Name(console::NextKey(Ends[0])), "A");
}

// ESCDELAY's wait is that long, to the millisecond's precision, however long.
TEST_F(KeyDecoder, ALoneEscIsWaitedOnAsLongAsEscdelaySays) {
    setenv("ESCDELAY", "1999", 1);  // NOLINT(concurrency-mt-unsafe): the test's only thread
    console::SetEscapeWaitFromEnvironment();
    Type("\x1b");
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Name(console::NextKey(Ends[0])), "<esc>");
    const auto Waited = std::chrono::steady_clock::now() - Start;
    unsetenv("ESCDELAY");  // NOLINT(concurrency-mt-unsafe): as above
    console::SetEscapeWaitFromEnvironment();
    EXPECT_GE(Waited, std::chrono::milliseconds(1999));
    EXPECT_LT(Waited, std::chrono::milliseconds(3000));  // a loaded machine wakes late, never early
}

// The rest comes 10 ms after the Esc, within a wait of a minute: however late
// a loaded machine runs the thread that types it, it comes within the wait.
TEST_F(KeyDecoder, ASequenceSplitWithinTheWaitIsStillOneKey) {
    setenv("ESCDELAY", "60000", 1);  // NOLINT(concurrency-mt-unsafe): before the thread starts
    console::SetEscapeWaitFromEnvironment();
    std::thread Late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Type("[B");
    });
    Type("\x1b");
    EXPECT_EQ(Name(console::NextKey(Ends[0])), "<ignored>");
    Late.join();
    unsetenv("ESCDELAY");  // NOLINT(concurrency-mt-unsafe): the thread has ended
    console::SetEscapeWaitFromEnvironment();
}

// The echo of a piped line in each charset: bytes in, bytes echoed to a
// pipe or file (no terminal, so no columns to count), and the line kept for
// the length reader, where what the echo shows as a blank is a blank too.
struct EchoCase {
    const char *Name;
    const char *Locale;
    std::string Bytes;
    std::string Echoed;
    std::string Kept;
};

void PrintTo(const EchoCase &Case, std::ostream *Out) { *Out << Case.Name; }

class PlainEcho : public testing::TestWithParam<EchoCase> {
protected:
    void SetUp() override {
        Before = std::setlocale(LC_CTYPE, nullptr);
        const std::vector<std::string> Locale = testing_support::MadeLocale(GetParam().Locale);
        if (Locale.empty()) GTEST_SKIP() << "no locale sources to make " << GetParam().Locale << " from";
        for (const std::string &Entry : Locale) {
            if (Entry.starts_with("LOCPATH="))
                setenv("LOCPATH", Entry.substr(8).c_str(), 1);  // NOLINT(concurrency-mt-unsafe): one thread
        }
        ASSERT_NE(std::setlocale(LC_CTYPE, GetParam().Locale), nullptr);
        ASSERT_EQ(pipe(Ends), 0);
        ASSERT_EQ(fcntl(Ends[0], F_SETFL, O_NONBLOCK), 0);  // an echo of nothing is read as nothing
        SavedStdout = dup(STDOUT_FILENO);
        ASSERT_GE(dup2(Ends[1], STDOUT_FILENO), 0);
        console::DropOutputAndFailure();
        console::StartScreen(false);
    }
    void TearDown() override {
        if (SavedStdout >= 0) {
            dup2(SavedStdout, STDOUT_FILENO);
            close(SavedStdout);
        }
        for (const int End : Ends) {
            if (End >= 0) close(End);
        }
        (void)std::setlocale(LC_CTYPE, Before.c_str());
    }
    // Echoes the bytes as one call gives them, or a byte a call, into Kept;
    // or only keeps them, where someone else shows the line.
    std::string Echo(const std::string &Bytes, bool ByteByByte, bool Shown = true) {
        Kept.Length = 0;
        console::EchoState State{{}, {}, 0, &Kept, Shown};
        if (ByteByByte) {
            for (const char Byte : Bytes) console::EchoBytes(State, &Byte, 1);
        } else {
            console::EchoBytes(State, Bytes.data(), Bytes.size());
        }
        console::FinishEcho(State);
        EXPECT_TRUE(console::Flush());
        std::string Written(4096, '\0');
        const ssize_t Count = read(Ends[0], Written.data(), Written.size());
        Written.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
        return Written;
    }
    std::string KeptText() const { return {Kept.Text, static_cast<std::size_t>(Kept.Length)}; }
    InputLine Kept{};
    std::string Before;
    int Ends[2] = {-1, -1};
    int SavedStdout = -1;
};

TEST_P(PlainEcho, ShowsWhatNoTerminalTakesForAControlAndKeepsControlsAsBlanks) {
    EXPECT_EQ(Echo(GetParam().Bytes, false), GetParam().Echoed);
    EXPECT_EQ(testing::PrintToString(KeptText()), testing::PrintToString(GetParam().Kept));
    EXPECT_EQ(Echo(GetParam().Bytes, true), GetParam().Echoed) << "a byte a call";
    EXPECT_EQ(testing::PrintToString(KeptText()), testing::PrintToString(GetParam().Kept)) << "a byte a call";
    EXPECT_EQ(Echo(GetParam().Bytes, false, false), "") << "shown elsewhere";
    EXPECT_EQ(testing::PrintToString(KeptText()), testing::PrintToString(GetParam().Kept)) << "shown elsewhere";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Charsets, PlainEcho, testing::Values(
    EchoCase{"Utf8Digits", "C.UTF-8", "12 ab", "12 ab", "12 ab"},
    EchoCase{"Utf8ControlsAreBlanks", "C.UTF-8", "1\t\x1b[2J\x7f\r", "1  [2J  ", "1  [2J  "},
    EchoCase{"Utf8DeleteIsABlank", "C.UTF-8", "5\x7f" "7", "5 7", "5 7"},
    EchoCase{"Utf8LeadingControlsAreNotKept", "C.UTF-8", "\x7f\t\x01" "5", "   5", "5"},
    EchoCase{"Utf8Cyrillic", "C.UTF-8", "\xd0\x96\xd1\x8f", "\xd0\x96\xd1\x8f", "\xd0\x96\xd1\x8f"},
    EchoCase{"Utf8C1ControlIsABlank", "C.UTF-8", "1\xc2\x9b" "1", "1 1", "1 1"},
    EchoCase{"Utf8InvalidByte", "C.UTF-8", "\xff" "1", "?1", "\xff" "1"},
    EchoCase{"Utf8CutCharacterThenDigit", "C.UTF-8", "\xd0" "1", "?1", "\xd0" "1"},
    EchoCase{"Utf8CutCharacterAtTheEnd", "C.UTF-8", "1\xd0", "1?", "1\xd0"},
    EchoCase{"Utf8WideCharacter", "C.UTF-8", "\xe4\xb8\xad", "?", "\xe4\xb8\xad"},
    EchoCase{"Utf8CombiningMark", "C.UTF-8", "a\xcc\x81", "a?", "a\xcc\x81"},
    EchoCase{"Koi8rLetter", "ru_RU.KOI8-R", "\xf6\xc1", "\xf6\xc1", "\xf6\xc1"},
    EchoCase{"Koi8rBoxDrawingInC1", "ru_RU.KOI8-R", "\x80\x9b" "5", "??5", "\x80\x9b" "5"},
    EchoCase{"Koi8rControlsAreBlanks", "ru_RU.KOI8-R", "\t5\x7f", " 5 ", "5 "},
    EchoCase{"Latin5C1ControlIsABlank", "ru_RU.ISO-8859-5", "5\x85" "7", "5 7", "5 7"},
    EchoCase{"Cp866CapitalsInC1", "ru_RU.IBM866", "\x82\x9f", "\x82\x9f", "\x82\x9f"},
    EchoCase{"Cp866ShadeAboveC1", "ru_RU.IBM866", "\xb0", "\xb0", "\xb0"}),
    [](const testing::TestParamInfo<EchoCase> &Info) { return std::string(Info.param.Name); });
// clang-format on

}  // namespace
