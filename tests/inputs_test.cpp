// Every kind of input ends in its right status, whatever else shares it or
// fails under it: network sockets that reset, inputs shared with another
// reader, messages longer than a block, descriptors that can never give a
// line, and system calls a filter refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "exercise_screen.h"
#include "made_locale.h"
#include "program_run.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The length a run took, from the header's first line of elements: -1
// where the run printed no header of X.
int ElementsShown(const std::string &Output) {
    const std::size_t Header = Output.find(HeaderX + "\r\n");
    if (Header == std::string::npos) return -1;
    const std::size_t Start = Header + HeaderX.size() + 2;
    std::string Problem;
    return static_cast<int>(Fields(Output.substr(Start, Output.find("\r\n", Start) - Start), Problem).size());
}

// A descriptor closed when the test is done with it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int Opened) : Fd(Opened) {}
    ~Descriptor() {
        if (Fd >= 0) close(Fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&Other) noexcept : Fd(Other.Fd) { Other.Fd = -1; }
    Descriptor &operator=(Descriptor &&) = delete;
    int Get() const { return Fd; }
    void Close() {
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }

private:
    int Fd = -1;
};

// The two ends of a TCP connection over loopback, as an inetd stream
// service hands the program one: the program's end first.
std::pair<Descriptor, Descriptor> TcpConnection() {
    const Descriptor Listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (Listener.Get() < 0) return std::pair<Descriptor, Descriptor>{};
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the socket calls' own type
    if (bind(Listener.Get(), reinterpret_cast<sockaddr *>(&Address), Length) != 0 || listen(Listener.Get(), 1) != 0 ||
        getsockname(Listener.Get(), reinterpret_cast<sockaddr *>(&Address), &Length) != 0)
        return std::pair<Descriptor, Descriptor>{};
    Descriptor Peer(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (Peer.Get() < 0 || connect(Peer.Get(), reinterpret_cast<sockaddr *>(&Address), Length) != 0)
        return std::pair<Descriptor, Descriptor>{};
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    Descriptor Accepted(accept4(Listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    return {std::move(Accepted), std::move(Peer)};
}

// ---- Network sockets ----

// The peer sends some of a line and resets the connection: a reset is a
// failed read (100), never the end of the input, whatever came before it.
class ResetConnection : public testing::TestWithParam<std::string> {};

TEST_P(ResetConnection, IsAFailedRead) {
    auto [Program, Peer] = TcpConnection();
    ASSERT_GE(Program.Get(), 0) << "no loopback connection";
    const std::string &Sent = GetParam();
    ASSERT_EQ(send(Peer.Get(), Sent.data(), Sent.size(), 0), static_cast<ssize_t>(Sent.size()));
    const linger Abortive{1, 0};
    setsockopt(Peer.Get(), SOL_SOCKET, SO_LINGER, &Abortive, sizeof Abortive);
    Peer.Close();  // with a linger of no time: a reset
    const PipedRun Run = RunWithDescriptor(Program.Get());
    EXPECT_EQ(Run.Status, 100) << Escaped(Run.Output);
    // No line was read, so none is echoed: the report follows the prompt.
    EXPECT_EQ(Run.Output, Prompt + "Runtime error 100 at 0001:0002.\r\n") << Escaped(Run.Output);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ResetConnection, testing::Values(" 1", ""),
                         [](const testing::TestParamInfo<std::string> &Info) {
                             return Info.param.empty() ? std::string("BeforeAnyByte") : std::string("AfterPartOfALine");
                         });

#ifdef ARRAY_EXERCISE_FAULTS
std::vector<std::string> WithFault(const std::string &Fault) {
    return Environment({"FAULT=" + Fault, std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS});
}

// ---- Inputs shared with another reader ----

// A non-blocking pipe or stream socket that another reader empties right
// after the program's look: the program waits for what comes next, as it
// would on a blocking one, and takes its line from that.
struct SharedCase {
    const char *Name;
    bool Socket;
};

void PrintTo(const SharedCase &Case, std::ostream *Out) { *Out << Case.Name; }

class NonBlockingInputEmptiedByAnotherReader : public testing::TestWithParam<SharedCase> {};

TEST_P(NonBlockingInputEmptiedByAnotherReader, IsWaitedOn) {
    int Ends[2] = {-1, -1};
    const bool Made =
        GetParam().Socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) == 0 : pipe2(Ends, O_CLOEXEC) == 0;
    ASSERT_TRUE(Made);
    const Descriptor Reading(Ends[0]);
    Descriptor Writing(Ends[1]);
    ASSERT_EQ(fcntl(Reading.Get(), F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(write(Writing.Get(), "5\n", 2), 2);
    const PipedRun Run = RunWithDescriptor(
        Reading.Get(),
        [&] {
            // Once the other reader has taken the first line, the next comes.
            for (int Waited = 0, Left = 1; Left > 0 && Waited < 1000; ++Waited) {
                if (ioctl(Reading.Get(), FIONREAD, &Left) != 0) break;
                std::this_thread::sleep_for(5ms);
            }
            [[maybe_unused]] const ssize_t Sent = write(Writing.Get(), "7\nk", 3);
            Writing.Close();
        },
        WithFault("steal:2"));
    EXPECT_EQ(Run.Status, 0) << Escaped(Run.Output);
    EXPECT_NE(Run.Output.find("X:= 7\r\n"), std::string::npos) << Escaped(Run.Output);
    EXPECT_EQ(ElementsShown(Run.Output), 7) << Escaped(Run.Output);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NonBlockingInputEmptiedByAnotherReader,
                         testing::Values(SharedCase{"Pipe", false}, SharedCase{"StreamSocket", true}),
                         [](const testing::TestParamInfo<SharedCase> &Info) { return std::string(Info.param.Name); });

// A non-blocking pipe whose look is refused, so that it is read a byte at
// a time: a read that finds nothing yet is waited on, and the wait gives
// no byte of its own; the line is what the writer sends later.
TEST(Inputs, ANonBlockingInputReadAByteAtATimeWaitsForWhatComes) {
    int Ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(Ends, O_CLOEXEC), 0);
    const Descriptor Reading(Ends[0]);
    Descriptor Writing(Ends[1]);
    ASSERT_EQ(fcntl(Reading.Get(), F_SETFL, O_NONBLOCK), 0);
    const PipedRun Run = RunWithDescriptor(
        Reading.Get(),
        [&] {
            std::this_thread::sleep_for(100ms);
            [[maybe_unused]] const ssize_t Sent = write(Writing.Get(), "5\n", 2);
            std::this_thread::sleep_for(100ms);
            [[maybe_unused]] const ssize_t Key = write(Writing.Get(), "k", 1);
            Writing.Close();
        },
        WithFault("look-fails:EPERM"));
    EXPECT_EQ(Run.Status, 0) << Escaped(Run.Output);
    EXPECT_NE(Run.Output.find("X:= 5\r\n"), std::string::npos) << Escaped(Run.Output);
    EXPECT_EQ(ElementsShown(Run.Output), 5) << Escaped(Run.Output);
}

// A file read by another process through the same open file, as in
// ( array-exercise & other ) < file: the other takes the first line right
// after the program's look, and the shared offset only ever moves by what
// each took. The program takes the next line, and its key; a later reader
// finds the rest just after them, with nothing lost or read twice.
TEST(Inputs, AFileReadByAnotherProcessMovesTheOffsetOnlyByWhatEachTook) {
    const std::string Path = ProcessFolder() + "/shared-file";
    std::string Filler;
    for (int Line = 0; Line < 20000; ++Line) Filler += "line " + std::to_string(Line) + "\n";
    const std::string Content = "5\n7\nk" + Filler;
    {
        const Descriptor Made(open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_EQ(write(Made.Get(), Content.data(), Content.size()), static_cast<ssize_t>(Content.size()));
    }
    const Descriptor File(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    const PipedRun Run = RunWithDescriptor(File.Get(), {}, WithFault("steal:2"));
    EXPECT_EQ(Run.Status, 0) << Escaped(Run.Output);
    EXPECT_NE(Run.Output.find("X:= 7\r\n"), std::string::npos) << Escaped(Run.Output.substr(0, 300));
    EXPECT_EQ(lseek(File.Get(), 0, SEEK_CUR), 5) << "the offset after the steal, the line and the key";
}

// ---- Refused system calls (qemu-user installs no filter) ----
#ifndef ARRAY_EXERCISE_EMULATED

// A filter that refuses what finds out the kind of input: where fstat is
// refused, a socket and a pipe are still told apart and read as they are;
// where a socket does not tell its type, how much a read of it takes cannot
// be known, and it is a failed read. None of them waits for ever.
struct RefusedCase {
    const char *Name;
    const char *Refused;
    int SocketType;  // 0: a pipe
    int Status;
};

void PrintTo(const RefusedCase &Case, std::ostream *Out) { *Out << Case.Name; }

class RefusedCall : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCall, GivesADefinedEnding) {
#if defined(__i386__)
    if (std::strcmp(GetParam().Refused, "getsockopt") == 0) {
        GTEST_SKIP() << "i386 reaches getsockopt by socketcall";
    }
#endif
    int Ends[2] = {-1, -1};
    const int Type = GetParam().SocketType;
    ASSERT_EQ(Type == 0 ? pipe2(Ends, O_CLOEXEC) : socketpair(AF_UNIX, Type | SOCK_CLOEXEC, 0, Ends), 0);
    const Descriptor Reading(Ends[0]);
    Descriptor Writing(Ends[1]);
    for (const char *Message : {"5\n", "k"}) {
        ASSERT_GT(write(Writing.Get(), Message, std::strlen(Message)), 0);
    }
    if (Type == SOCK_DGRAM) {
        ASSERT_EQ(send(Writing.Get(), "", 0, 0), 0);
    }
    Writing.Close();
    const auto Started = std::chrono::steady_clock::now();
    const PipedRun Run = RunWithDescriptor(Reading.Get(), {}, WithFault(std::string("refuse:") + GetParam().Refused));
    EXPECT_EQ(Run.Status, GetParam().Status) << Escaped(Run.Output) << Run.Errors;
    EXPECT_LT(std::chrono::steady_clock::now() - Started, 5s);
    if (GetParam().Status == 0) {
        EXPECT_EQ(ElementsShown(Run.Output), 5) << Escaped(Run.Output);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedCall,
                         testing::Values(RefusedCase{"FstatWithADatagramSocket", "fstat", SOCK_DGRAM, 0},
                                         RefusedCase{"FstatWithASeqpacketSocket", "fstat", SOCK_SEQPACKET, 0},
                                         RefusedCase{"FstatWithAPipe", "fstat", 0, 0},
                                         RefusedCase{"GetsockoptWithADatagramSocket", "getsockopt", SOCK_DGRAM, 100},
                                         RefusedCase{"GetsockoptWithAStreamSocket", "getsockopt", SOCK_STREAM, 100}),
                         [](const testing::TestParamInfo<RefusedCase> &Info) { return std::string(Info.param.Name); });
#endif
#endif

// ---- Messages ----

// A datagram or seqpacket message is read whole, however long: 65,535
// blanks before the number, longer than any block, and then the key in a
// message of its own.
class LongMessage : public testing::TestWithParam<int> {};

TEST_P(LongMessage, IsReadWhole) {
    const SocketRun Run = RunWithSocket(GetParam(), {std::string(65535, ' ') + "5\n", "k", "rest"});
    EXPECT_EQ(Run.Run.Status, 0) << Escaped(Run.Run.Output.substr(0, 200));
    EXPECT_EQ(ElementsShown(Run.Run.Output), 5);
    EXPECT_EQ(Run.Unread, "rest");
}

// A message longer than the program can hold (256 KiB) is a failed read,
// never a line cut short. A message that long needs a send buffer larger
// than a user may set.
TEST_P(LongMessage, LongerThanTheProgramHoldsIsAFailedRead) {
    int Ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, GetParam() | SOCK_CLOEXEC, 0, Ends), 0);
    const Descriptor Reading(Ends[0]);
    const Descriptor Writing(Ends[1]);
    const int Room = 1 << 20;
    if (setsockopt(Writing.Get(), SOL_SOCKET, SO_SNDBUFFORCE, &Room, sizeof Room) != 0) {
        GTEST_SKIP() << "a send buffer this large needs CAP_NET_ADMIN";
    }
    const std::string Message = "5" + std::string(std::size_t{256} * 1024, ' ') + "\n";
    ASSERT_EQ(send(Writing.Get(), Message.data(), Message.size(), 0), static_cast<ssize_t>(Message.size()));
    ASSERT_EQ(send(Writing.Get(), "5\n", 2, 0), 2);
    const PipedRun Run = RunWithDescriptor(Reading.Get());
    EXPECT_EQ(Run.Status, 100) << Escaped(Run.Output.substr(0, 200));
    EXPECT_EQ(Run.Output.find(HeaderX), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Inputs, LongMessage, testing::Values(SOCK_DGRAM, SOCK_SEQPACKET),
                         [](const testing::TestParamInfo<int> &Info) {
                             return std::string(Info.param == SOCK_DGRAM ? "Datagram" : "Seqpacket");
                         });

// ---- Descriptors that can never give a line ----

// An eventfd, epoll, signalfd or pidfd, or a listening socket, as stdin:
// a failed read at once, whether stdout is a pipe or a terminal (where the
// program waits for its input in other ways).
struct NeverALineCase {
    const char *Name;
    std::function<int()> Open;
};

void PrintTo(const NeverALineCase &Case, std::ostream *Out) { *Out << Case.Name; }

int ListeningSocket(int Family) {
    const int Fd = socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) return -1;
    if (Family == AF_INET) {
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket call's own type
        if (bind(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0) return -1;
    } else {
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;  // an abstract name: nothing left in the file system
        const std::string Name = "array-exercise-test-" + std::to_string(getpid());
        std::memcpy(Address.sun_path + 1, Name.data(), Name.size());
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket call's own type
        if (bind(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0) return -1;
    }
    return listen(Fd, 1) == 0 ? Fd : -1;
}

const NeverALineCase NeverALineCases[] = {
    {"Eventfd", [] { return eventfd(0, EFD_CLOEXEC); }},
    {"Epoll", [] { return epoll_create1(EPOLL_CLOEXEC); }},
    {"Signalfd",
     [] {
         sigset_t Signals;
         sigemptyset(&Signals);
         sigaddset(&Signals, SIGUSR1);
         return signalfd(-1, &Signals, SFD_CLOEXEC);
     }},
    {"Pidfd", [] { return static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)); }},
    {"ListeningTcpSocket", [] { return ListeningSocket(AF_INET); }},
    {"ListeningUnixSocket", [] { return ListeningSocket(AF_UNIX); }},
};

class NeverALine : public testing::TestWithParam<NeverALineCase> {};

TEST_P(NeverALine, IsAFailedReadAtOnceWithStdoutAPipe) {
    const Descriptor Input(GetParam().Open());
    ASSERT_GE(Input.Get(), 0) << std::strerror(errno);
    const PipedRun Run = RunWithDescriptor(Input.Get());
    EXPECT_EQ(Run.Status, 100) << Escaped(Run.Output);
}

TEST_P(NeverALine, IsAFailedReadAtOnceWithStdoutATerminal) {
    const Descriptor Input(GetParam().Open());
    ASSERT_GE(Input.Get(), 0) << std::strerror(errno);
    TerminalSession Session(Environment(), {.StdinFrom = Input.Get()});
    EXPECT_EQ(Session.WaitForExit(3s), 100) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Inputs, NeverALine, testing::ValuesIn(NeverALineCases),
                         [](const testing::TestParamInfo<NeverALineCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// ---- Terminals as stdin, stdout elsewhere ----

// A terminal in canonical mode that hangs up (its window closed) while the
// program waits for the line, where SIGHUP is ignored (nohup): a failed
// read, as the line editor gives, not the end of input.
TEST(Inputs, ATerminalInLineModeThatHangsUpIsAFailedRead) {
    TerminalSession Session(Environment(), {.Ignored = {SIGHUP}, .Output = StdoutTo::Pipe});
    Session.Settle(150ms);
    Session.HangUp();
    EXPECT_EQ(Session.WaitForExit(), 100);
}

#ifdef ARRAY_EXERCISE_FAULTS
// A read of a line-mode terminal that fails (EIO, as a failing line gives)
// is the failed read 100 too, never the end of input.
TEST(Inputs, ATerminalInLineModeThatFailsToReadIsAFailedRead) {
    TerminalSession Session(Environment({"FAULT=unreadable-stdin", std::string("LD_PRELOAD=") + ARRAY_EXERCISE_FAULTS}),
                            {.Output = StdoutTo::Pipe});
    Session.Settle(150ms);
    Session.Send("5\n");
    EXPECT_EQ(Session.WaitForExit(), 100) << Session.Describe();
}
#endif

// Another program switches the terminal out of canonical mode while the
// program waits for its line (stty -icanon), and the line and more are
// then typed at once: the program takes the line and its key, and nothing
// past them.
TEST(Inputs, ATerminalSwitchedOutOfLineModeUnderTheReaderGivesNothingPastTheLine) {
    TerminalSession Session(Environment(), {.Output = StdoutTo::Pipe});
    Session.Settle(150ms);
    Session.SetCanonical(false);
    Session.Send("5\nrest\n");
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_EQ(Session.UnreadInput(), "est\n");
}

}  // namespace
