// Piped runs, stdin and stdout not terminals: the plain transcript and its
// echo, the lengths at the edges, failing output, the charsets of other
// locales, sockets, a failed look and another reader of the same input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "exercise_screen.h"
#include "program_run.h"

namespace {

using namespace testing_support;

// Splits a transcript at its CR LF line breaks; a bare LF or CR is a failure.
std::vector<std::string> Lines(const std::string &Output) {
    std::vector<std::string> Result;
    std::size_t Start = 0;
    for (std::size_t End = 0; (End = Output.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
        Result.push_back(Output.substr(Start, End - Start));
    }
    Result.push_back(Output.substr(Start));
    for (const std::string &Line : Result) {
        EXPECT_EQ(Line.find_first_of("\r\n\x1b"), std::string::npos) << Escaped(Output);
    }
    return Result;
}

// Checks the lines of a run after the echoed length, for Length elements.
void ExpectExerciseLines(const std::vector<std::string> &Got, std::size_t First, int Length) {
    ASSERT_EQ(Got.size(), First + 6);
    EXPECT_EQ(Got[First], HeaderX);
    std::string Problem;
    const std::vector<int> X = Fields(Got[First + 1], Problem);
    EXPECT_EQ(Problem, "");
    EXPECT_EQ(static_cast<int>(X.size()), std::max(Length, 0));
    for (const int Value : X) {
        EXPECT_GE(Value, -50);
        EXPECT_LE(Value, 50);
    }
    EXPECT_EQ(Got[First + 2], "");
    EXPECT_EQ(Got[First + 3], HeaderA);
    EXPECT_EQ(Got[First + 4], Explanation);
    EXPECT_EQ(Fields(Got[First + 5], Problem), MultiplesOfSeven(X));
    EXPECT_EQ(Problem, "");
}

// Runs that end normally: the input's lines echoed after the prompt, one
// transcript line each (empty lines and blanks before the number, controls
// as blanks, a last line with no line end, a line longer than any row), X
// and A on one line each however long, and nothing on stderr.
struct NormalCase {
    const char *Name;
    std::string Input;
    std::vector<std::string> Echoed;  // the lines of the input as the transcript shows them
    int Length;
};

void PrintTo(const NormalCase &Case, std::ostream *Out) { *Out << Case.Name; }

class NormalRun : public testing::TestWithParam<NormalCase> {};

TEST_P(NormalRun, IsThePlainTranscript) {
    const NormalCase &Case = GetParam();
    const PipedRun Run = RunPiped(Case.Input);
    EXPECT_EQ(Run.Status, 0) << Escaped(Run.Output);
    EXPECT_EQ(Run.Errors, "");
    const std::vector<std::string> Got = Lines(Run.Output);
    ASSERT_GE(Got.size(), Case.Echoed.size());
    for (std::size_t Line = 0; Line < Case.Echoed.size(); ++Line) {
        EXPECT_EQ(Got[Line], (Line == 0 ? Prompt : std::string()) + Case.Echoed[Line]) << "line " << Line;
    }
    ExpectExerciseLines(Got, Case.Echoed.size(), Case.Length);
}

const std::string LongTyped = std::string(130, ' ') + "7 " + std::string(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Piped, NormalRun,
    testing::Values(NormalCase{"Five", "5\n", {"5"}, 5}, NormalCase{"AHundredOnOneLine", "100\nq", {"100"}, 100},
                    NormalCase{"ALastLineWithoutLineEnd", "2", {"2"}, 2},
                    NormalCase{
                        "EmptyLinesAndBlanksBefore", "\n   \r\n\t7\tand\x01 more\n", {"", "   ", " 7 and  more"}, 7},
                    NormalCase{"ALongLine", LongTyped + "\n", {LongTyped}, 7}),
    [](const testing::TestParamInfo<NormalCase> &Info) { return std::string(Info.param.Name); });

// Nothing from the input reaches the output as a control: an escape
// sequence in a file must not drive the terminal the transcript is shown on.
TEST(Piped, TheEchoTurnsControlsIntoBlanksAndUnknownBytesIntoQuestionMarks) {
    const PipedRun Run = RunPiped("5 \x1b]0;title\x07\xc2\x9b\xd0\x96\xff\xd0(\r\n");
    EXPECT_EQ(Run.Status, 0);
    const std::vector<std::string> Got = Lines(Run.Output);
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got[0], Prompt + "5  ]0;title  Ж\?\?(");
    EXPECT_EQ(Run.Output.find_first_of("\x1b\x07"), std::string::npos) << Escaped(Run.Output);
    ExpectExerciseLines(Got, 1, 5);
}

// A character cut short is one unknown character, and the byte that cut it
// begins the next; a CR at the very end of the input, with no LF after it,
// is a control like any other; a long line after a control is echoed whole.
TEST(Piped, TheEchoKeepsEveryCharacterOfTheLine) {
    const struct {
        std::string Input;
        std::string Echo;
    } Cases[] = {
        {"\xd0\xd0\x96"
         "5\n",
         "?Ж5"},
        {"5\r", "5 "},
        {"\x01" + std::string(5000, 'y') + " 5\n", " " + std::string(5000, 'y') + " 5"},
    };
    for (const auto &Case : Cases) {
        const PipedRun Run = RunPiped(Case.Input);
        const std::vector<std::string> Got = Lines(Run.Output);
        ASSERT_FALSE(Got.empty());
        EXPECT_EQ(Got[0], Prompt + Case.Echo) << Escaped(Case.Input);
    }
}

// The reader of stdout goes once it has the prompt: writing the echo of the
// line fails, and that is the failure reported (101), not the invalid number
// the reader would then see.
TEST(Piped, AFailedEchoIsRuntimeError101AtTheLengthTest) {
    const PipedRun Run = RunPiped("5\n", Stdout::ReaderGoneAfterPrompt);
    EXPECT_EQ(Run.Status, 101);
    EXPECT_EQ(Run.Errors, "Runtime error 101 at 0001:0002.\r\n");
}

TEST(Piped, InvalidLengthEndsWithTheReportAndStatus106) {
    const PipedRun Run = RunPiped("1.5\n3\n");
    EXPECT_EQ(Run.Status, 106);
    EXPECT_EQ(Run.Output, Prompt + "1.5\r\nRuntime error 106 at 0001:0002.\r\n");
}

TEST(Piped, EndOfInputBeforeAnyNumberIsAnInvalidNumber) {
    for (const std::string Input : {"", "\n \n"}) {
        const PipedRun Run = RunPiped(Input);
        EXPECT_EQ(Run.Status, 106) << Escaped(Input);
        EXPECT_TRUE(Run.Output.ends_with("Runtime error 106 at 0001:0002.\r\n")) << Escaped(Run.Output);
    }
}

// The C locale, and a locale the system does not have, which leaves the C locale.
TEST(Piped, PlainAsciiOrUnknownLocaleWritesUtf8) {
    for (const std::string Locale : {"C", "xx_XX.UTF-8", "ru_RU.NO-SUCH-CHARSET"}) {
        SCOPED_TRACE(Locale);
        const PipedRun Run = RunPiped("0\n", Stdout::Pipe, Environment({"LC_ALL=" + Locale}));
        EXPECT_EQ(Run.Status, 0);
        EXPECT_EQ(Run.Errors, "");
        ExpectExerciseLines(Lines(Run.Output), 1, 0);
    }
}

// Lengths around 0, the capacity of 100, and the 16- and 32-bit edges: the
// count is the low 16 bits, at most 100; beyond 32 bits the number is invalid.
struct LengthRun {
    const char *Typed;
    int Shown;  // elements of X, or -1 for run-time error 106
};

std::ostream &operator<<(std::ostream &Out, const LengthRun &Run) { return Out << Run.Typed; }

class Lengths : public testing::TestWithParam<LengthRun> {};

TEST_P(Lengths, ShowTheLowWordUpToTheCapacity) {
    const LengthRun &Case = GetParam();
    const PipedRun Run = RunPiped(std::string(Case.Typed) + "\n");
    const std::vector<std::string> Got = Lines(Run.Output);
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got[0], Prompt + Case.Typed);
    if (Case.Shown < 0) {
        EXPECT_EQ(Run.Status, 106);
        EXPECT_EQ(Run.Output, Prompt + Case.Typed + "\r\nRuntime error 106 at 0001:0002.\r\n");
    } else {
        EXPECT_EQ(Run.Status, 0);
        ExpectExerciseLines(Got, 1, Case.Shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Piped, Lengths,
                         testing::Values(LengthRun{"-1", 0}, LengthRun{"0", 0}, LengthRun{"1", 1}, LengthRun{"99", 99},
                                         LengthRun{"100", 100}, LengthRun{"101", 100}, LengthRun{"32767", 100},
                                         LengthRun{"32768", 0}, LengthRun{"65535", 0}, LengthRun{"65536", 0},
                                         LengthRun{"65537", 1}, LengthRun{"65636", 100}, LengthRun{"65637", 100},
                                         LengthRun{"-65535", 1}, LengthRun{"-65536", 0}, LengthRun{"2147483647", 0},
                                         LengthRun{"2147483648", -1}, LengthRun{"-2147483648", 0},
                                         LengthRun{"-2147483649", -1}, LengthRun{"$FFFF", 0}, LengthRun{"$10064", 100},
                                         LengthRun{"$FFFFFFFF", 0}, LengthRun{"$100000000", -1},
                                         LengthRun{"-$FFFF", 1}),
                         [](const testing::TestParamInfo<LengthRun> &Info) {
                             std::string Name;
                             for (const char Character : std::string(Info.param.Typed)) {
                                 Name += Character == '-'   ? std::string("minus_")
                                         : Character == '$' ? std::string("hex_")
                                                            : std::string(1, Character);
                             }
                             return Name;
                         });

TEST(Piped, FullOutputIsRuntimeError101ReportedOnStderr) {
    const PipedRun Run = RunPiped("5\n", Stdout::DevFull);
    EXPECT_EQ(Run.Status, 101);
    EXPECT_EQ(Run.Errors, "Runtime error 101 at 0001:0001.\r\n");
}

TEST(Piped, AVanishedReaderIsRuntimeError101NotADeathBySignal) {
    const PipedRun Run = RunPiped("5\n", Stdout::ClosedPipe);
    EXPECT_EQ(Run.Status, 101);
    EXPECT_EQ(Run.Errors, "Runtime error 101 at 0001:0001.\r\n");
}

// A run in a locale made for the test from the system's locale sources;
// its status is -2 where the locale cannot be made.
PipedRun RunIn(const std::string &Locale, const std::string &Input) {
    const std::vector<std::string> Selected = MadeLocale(Locale);
    if (Selected.empty()) return PipedRun{"", "", -2};
    return RunPiped(Input, Stdout::Pipe, Environment(Selected));
}

TEST(Piped, CodePage866LocaleGetsTheCodePage866Texts) {
    const PipedRun Run = RunIn("ru_RU.IBM866", "0\n");
    if (Run.Status == -2) GTEST_SKIP() << "no locale sources to make ru_RU.IBM866 from";
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Output,
              "\x82\xa2\xa5\xa4\xa8\xe2\xa5 \xa4\xab\xa8\xad\xe3 \xac\xa0\xe1\xe1\xa8\xa2\xa0 X:= 0\r\n"
              "\x82\xeb\xa2\xae\xa4 \xac\xa0\xe1\xe1\xa8\xa2\xa0 X\r\n"
              "\r\n\r\n"
              "\x82\xeb\xa2\xae\xa4 \xac\xa0\xe1\xe1\xa8\xa2\xa0 A\r\n"
              "\x8c\xa0\xe1\xe1\xa8\xa2 \x80 \xe1\xae\xa7\xa4\xa0\xad \xa8\xa7 \xed\xab\xa5\xac\xa5\xad\xe2\xae\xa2 "
              "\xac\xa0\xe1\xe1\xa8\xa2\xa0 X \xaa\xe0\xa0\xe2\xad\xeb\xe5 7\r\n");
}

TEST(Piped, Koi8LocaleGetsKoi8Texts) {
    const PipedRun Run = RunIn("ru_RU.KOI8-R", "0\n");
    if (Run.Status == -2) GTEST_SKIP() << "no locale sources to make ru_RU.KOI8-R from";
    EXPECT_EQ(Run.Status, 0);
    EXPECT_TRUE(Run.Output.starts_with("\xf7\xd7\xc5\xc4\xc9\xd4\xc5 \xc4\xcc\xc9\xce\xd5 ")) << Escaped(Run.Output);
}

// In KOI8-R the bytes 0x80 to 0x9F are characters, but a terminal in 8-bit
// mode takes 0x9B for CSI: none of them from input reaches the output.
TEST(Piped, BytesThatCouldActAsC1ControlsInKoi8AreEchoedAsQuestionMarks) {
    const PipedRun Run = RunIn("ru_RU.KOI8-R",
                               "3 \x9b"
                               "2J\x9bH\x80\x9f\xc1\n");
    if (Run.Status == -2) GTEST_SKIP() << "no locale sources to make ru_RU.KOI8-R from";
    EXPECT_EQ(Run.Status, 0);
    EXPECT_NE(Run.Output.find("X:= 3 ?2J?H??\xc1\r\n"), std::string::npos) << Escaped(Run.Output);
    EXPECT_EQ(Run.Output.find_first_of(std::string("\x80\x9b\x9f", 3)), std::string::npos) << Escaped(Run.Output);
}

// In CP866 the same bytes are the capital letters, which a terminal showing
// CP866 takes for nothing else: they are echoed, and so kept in the
// transcript.
TEST(Piped, CodePage866CapitalsAreEchoedAsTheyAre) {
    const PipedRun Run = RunIn("ru_RU.IBM866", "5 \x82\x8f\x9f\xa0\n");
    if (Run.Status == -2) GTEST_SKIP() << "no locale sources to make ru_RU.IBM866 from";
    EXPECT_EQ(Run.Status, 0);
    EXPECT_NE(Run.Output.find("X:= 5 \x82\x8f\x9f\xa0\r\n"), std::string::npos) << Escaped(Run.Output);
}

#ifdef ARRAY_EXERCISE_FAULTS
// Where the converter cannot be opened for the locale's charset, the texts
// are written and the input read as UTF-8, as in a plain ASCII locale.
TEST(Piped, WithoutAConverterTheTextsAreUtf8) {
    std::vector<std::string> Selected = MadeLocale("ru_RU.KOI8-R");
    if (Selected.empty()) GTEST_SKIP() << "no locale sources to make ru_RU.KOI8-R from";
    Selected.insert(Selected.end(), {"FAULT=no-iconv", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS});
    const PipedRun Run = RunPiped("5 Ж\n", Stdout::Pipe, Environment(Selected));
    EXPECT_EQ(Run.Status, 0);
    const std::vector<std::string> Got = Lines(Run.Output);
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got[0], Prompt + "5 Ж");
    ExpectExerciseLines(Got, 1, 5);
}
#endif

TEST(Piped, ACharacterTheCharsetLacksBecomesAQuestionMark) {
    const PipedRun Run = RunIn("en_US.ISO-8859-1", "abc\n");
    if (Run.Status == -2) GTEST_SKIP() << "no locale sources to make en_US.ISO-8859-1 from";
    EXPECT_EQ(Run.Status, 106);
    EXPECT_EQ(Run.Output, "??????? ????? ??????? X:= abc\r\nRuntime error 106 at 0001:0002.\r\n");
}

// A socket as stdin, as an inetd service or a socket-activated unit has it.
// A stream socket keeps what follows the line (and the final key) for a
// later reader; a datagram or seqpacket socket gives a message whole, so the
// rest of the message that ends the line is the program's: its final key,
// and what is left of it is lost at the end.
struct SocketCase {
    const char *Name;
    int Type;
    std::vector<std::string> Messages;
    std::string Echo;
    std::string Unread;
};

void PrintTo(const SocketCase &Case, std::ostream *Out) { *Out << Case.Name; }

class Socket : public testing::TestWithParam<SocketCase> {};

TEST_P(Socket, GivesTheLineAndLeavesTheRestAsItsKindAllows) {
    const SocketCase &Case = GetParam();
    const SocketRun Got = RunWithSocket(Case.Type, Case.Messages);
    EXPECT_EQ(Got.Run.Status, 0) << Escaped(Got.Run.Output);
    const std::vector<std::string> Transcript = Lines(Got.Run.Output);
    ASSERT_FALSE(Transcript.empty());
    EXPECT_EQ(Transcript[0], Prompt + Case.Echo);
    ExpectExerciseLines(Transcript, 1, 5);
    EXPECT_EQ(Got.Unread, Case.Unread);
}

INSTANTIATE_TEST_SUITE_P(
    Piped, Socket,
    testing::Values(SocketCase{"Stream", SOCK_STREAM, {"5\nk", "rest"}, "5", "rest"},
                    SocketCase{"DatagramsWithTheKeyInTheirOwn", SOCK_DGRAM, {"5\n", "k", "rest"}, "5", "rest"},
                    SocketCase{"DatagramWithTheKeyAfterTheLine", SOCK_DGRAM, {"5\nkey", "rest"}, "5", "rest"},
                    SocketCase{"DatagramsCuttingTheLine", SOCK_DGRAM, {" ", "5", "\n", "k"}, " 5", ""},
                    SocketCase{"DatagramEndedByTheEnd", SOCK_DGRAM, {"5"}, "5", ""},
                    // A CR ends a message; the next, of one byte, shows it was no line end.
                    SocketCase{
                        "DatagramsCuttingTheLineAfterACarriageReturn", SOCK_DGRAM, {"5\r", "x", "\n", "k"}, "5 x", ""},
                    SocketCase{"Packets", SOCK_SEQPACKET, {"5\n", "k", "rest"}, "5", "rest"},
                    SocketCase{"PacketWithAnotherLineAfter", SOCK_SEQPACKET, {"5\n7\n", "rest"}, "5", "rest"}),
    [](const testing::TestParamInfo<SocketCase> &Info) { return std::string(Info.param.Name); });

#ifdef ARRAY_EXERCISE_FAULTS
std::vector<std::string> WithFault(const std::string &Fault) {
    return Environment({"FAULT=" + Fault, std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS});
}

// Where the fast look at a pipe or stream socket fails for any reason but
// the input's own (a seccomp filter or a security module refusing tee or
// MSG_PEEK), the input is read a byte at a time, and the rest stays unread.
TEST(Piped, AFastLookThatFailsIsReplacedByReadingAByteAtATime) {
    for (const std::string Error : {"EPERM", "EACCES", "ENOMEM", "EINVAL"}) {
        SCOPED_TRACE(Error);
        const PipedRun Piped = RunPiped("\n 5\nk", Stdout::Pipe, WithFault("look-fails:" + Error));
        EXPECT_EQ(Piped.Status, 0) << Escaped(Piped.Output);
        const SocketRun Socketed = RunWithSocket(SOCK_STREAM, {"\n 5\nkrest"}, WithFault("look-fails:" + Error));
        EXPECT_EQ(Socketed.Run.Status, 0) << Escaped(Socketed.Run.Output);
        EXPECT_EQ(Socketed.Unread, "rest");
    }
}

// Another reader of the same pipe or socket takes bytes between the
// program's look and its read: the line ends at the first LF of the bytes
// the program took, whatever it looked at, and nothing after that LF is
// echoed as part of the line.
TEST(Piped, AnotherReaderTakingBytesAfterTheLookCannotGlueLinesTogether) {
    const std::string Input = "11111\n22222\n5\nrest\n";
    const PipedRun Piped = RunPiped(Input, Stdout::Pipe, WithFault("steal:3"));
    const SocketRun Socketed = RunWithSocket(SOCK_STREAM, {Input}, WithFault("steal:3"));
    for (const PipedRun *Run : {&Piped, &Socketed.Run}) {
        EXPECT_EQ(Run->Status, 0) << Escaped(Run->Output);
        const std::vector<std::string> Transcript = Lines(Run->Output);
        ASSERT_FALSE(Transcript.empty());
        EXPECT_EQ(Transcript[0], Prompt + "11");
        ExpectExerciseLines(Transcript, 1, 11);
    }
    // The rest of what the program took (its final key among it) is its
    // own; what it did not take stays for the later reader.
    EXPECT_EQ(Socketed.Unread, "22\n5\nrest\n");
}

// The same where the line taken ends early among the bytes the program
// took: those after it are the next lines, read in their order (the empty
// line, then the length), before anything more of the input.
TEST(Piped, AnotherReaderTakingBytesLeavesTheLinesAfterInTheirOrder) {
    const std::string Input = "      \n\n 5\nkrest";
    const PipedRun Piped = RunPiped(Input, Stdout::Pipe, WithFault("steal:3"));
    const SocketRun Socketed = RunWithSocket(SOCK_STREAM, {Input}, WithFault("steal:3"));
    for (const PipedRun *Run : {&Piped, &Socketed.Run}) {
        EXPECT_EQ(Run->Status, 0) << Escaped(Run->Output);
        const std::vector<std::string> Transcript = Lines(Run->Output);
        ASSERT_GE(Transcript.size(), 3U) << Escaped(Run->Output);
        EXPECT_EQ(Transcript[0], Prompt + "   ");
        EXPECT_EQ(Transcript[1], "");
        EXPECT_EQ(Transcript[2], " 5");
        ExpectExerciseLines(Transcript, 3, 5);
    }
    EXPECT_EQ(Socketed.Unread, "rest");
}

// Another reader takes every byte the program looked at, and the input
// ends: the line the program then reads is none, the end of the input.
TEST(Piped, AnotherReaderTakingAllItLookedAtLeavesTheEnd) {
    const PipedRun Piped = RunPiped("5\n", Stdout::Pipe, WithFault("steal:2"));
    const SocketRun Socketed = RunWithSocket(SOCK_STREAM, {"5\n"}, WithFault("steal:2"));
    for (const PipedRun *Run : {&Piped, &Socketed.Run}) {
        EXPECT_EQ(Run->Status, 106) << Escaped(Run->Output);
        EXPECT_TRUE(Run->Output.ends_with("Runtime error 106 at 0001:0002.\r\n")) << Escaped(Run->Output);
    }
}

// A stdout that takes less than asked each time (a pipe with little room):
// every byte of a 300 KB echo written once, in order, and nothing past it.
TEST(Piped, WritesThatTakeLessThanAskedLeaveTheTranscriptWhole) {
    std::string Typed = "7 ";
    for (int Piece = 0; Piece < 30000; ++Piece) Typed += std::to_string(Piece % 10) + "abcdefghi"[Piece % 9];
    Typed.resize(300000, 'z');
    const PipedRun Run = RunPiped(Typed + "\n", Stdout::Pipe, WithFault("short-writes:1000"));
    EXPECT_EQ(Run.Status, 0);
    const std::vector<std::string> Got = Lines(Run.Output);
    ASSERT_FALSE(Got.empty());
    EXPECT_TRUE(Got[0] == Prompt + Typed) << "the echo differs from the line, " << Got[0].size() << " bytes";
    ExpectExerciseLines(Got, 1, 7);
}

// A file that reports no size, as those of /proc do, is read a byte at a
// time: some of them read on from where the last read got to whatever
// offset they are given (/proc/kmsg), so that a look at an offset would
// take what it looked at. The rest stays for a later reader.
TEST(Piped, AFileThatReportsNoSizeIsReadAByteAtATime) {
    const std::string Path = ProcessFolder() + "/proc-file";
    std::ofstream(Path) << "\n \n 5\nzrest";
    const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(File, 0);
    const PipedRun Run = RunWithDescriptor(File, {}, WithFault("proc-file-stdin"));
    EXPECT_EQ(Run.Status, 0) << Escaped(Run.Output);
    ExpectExerciseLines(Lines(Run.Output), 3, 5);
    char Rest[16] = {};
    EXPECT_EQ(std::string(Rest, static_cast<std::size_t>(std::max<ssize_t>(read(File, Rest, sizeof Rest), 0))), "rest");
    close(File);
}
#endif

}  // namespace
