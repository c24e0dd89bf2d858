#include "line_source.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "array_io.h"
#include "console/plain_lines.h"
#include "fake_console.h"

namespace line_source {
namespace {

[[noreturn]] void Fail(const std::string &What) {
    throw std::runtime_error(What + ": " + std::strerror(errno) + " (errno " + std::to_string(errno) + ")");
}

// Writes all of Bytes, over signals that cut a write short (a fuzzer's
// timer, say).
void WriteAll(int Fd, const std::string &Bytes) {
    for (std::size_t Done = 0; Done < Bytes.size();) {
        const ssize_t Written = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (Written > 0) {
            Done += static_cast<std::size_t>(Written);
        } else if (Written == 0 || errno != EINTR) {
            Fail("writing the input");
        }
    }
}

void SendMessage(int Fd, const std::string &Message) {
    while (send(Fd, Message.data(), Message.size(), 0) != static_cast<ssize_t>(Message.size())) {
        if (errno != EINTR) Fail("sending a message of the input");
    }
}

constexpr char EndOfFile = 0x04;
constexpr char Unused = 0x05;

// The pieces Input is written in: 1 to 5000 bytes each, with pauses of up
// to 200 microseconds after each.
struct Piece {
    std::size_t Size;
    int PauseMicroseconds;
};

std::vector<Piece> PiecesOf(const std::string &Input, std::uint64_t Seed) {
    std::mt19937_64 Random(Seed);
    std::vector<Piece> Pieces;
    for (std::size_t Done = 0; Done < Input.size();) {
        const std::size_t Size =
            std::min(Input.size() - Done, std::uniform_int_distribution<std::size_t>(1, 5000)(Random));
        Pieces.push_back({Size, std::uniform_int_distribution<int>(0, 200)(Random)});
        Done += Size;
    }
    return Pieces;
}

enum class Framing { Stream, Messages };

// Writes Input into Fd in its pieces, each a message of its own where asked,
// then ends it: closes Fd where asked, after a message of no bytes where
// asked too (a datagram socket has no end of its own).
void WriteInPieces(int Fd, const std::string &Input, std::uint64_t Seed, Framing As, bool EmptyLast, bool Close) {
    std::size_t Done = 0;
    for (const Piece &Each : PiecesOf(Input, Seed)) {
        const std::string Part = Input.substr(Done, Each.Size);
        if (As == Framing::Messages) {
            SendMessage(Fd, Part);
        } else {
            WriteAll(Fd, Part);
        }
        Done += Each.Size;
        std::this_thread::sleep_for(std::chrono::microseconds(Each.PauseMicroseconds));
    }
    if (EmptyLast) SendMessage(Fd, "");
    if (Close) close(Fd);
}

// The reader's end of the input, and the thread that writes it, if any;
// a terminal's master side, closed only once the reader is done, since
// closing it hangs the terminal up and drops what it holds.
struct Opened {
    int Fd;
    std::thread Writer;
    int Master = -1;
};

Opened Open(const std::string &Input, Kind From, std::uint64_t Seed) {
    if (!Fits(Input, From)) throw std::runtime_error("too long for a pipe");
    int Ends[2];
    switch (From) {
        case Kind::File: {
            const int Fd = memfd_create("input", MFD_CLOEXEC);
            if (Fd < 0) Fail("memfd_create");
            WriteAll(Fd, Input);
            lseek(Fd, 0, SEEK_SET);
            return {Fd, {}};
        }
        case Kind::Pipe:
            if (pipe2(Ends, O_CLOEXEC) != 0) Fail("pipe");
            WriteAll(Ends[1], Input);
            close(Ends[1]);
            return {Ends[0], {}};
        case Kind::PipeInPieces:
            if (pipe2(Ends, O_CLOEXEC) != 0) Fail("pipe");
            break;
        case Kind::SocketInPieces:
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0) Fail("socketpair");
            break;
        case Kind::DatagramsInPieces:
        case Kind::PacketsInPieces: {
            const bool Datagrams = From == Kind::DatagramsInPieces;
            if (socketpair(AF_UNIX, (Datagrams ? SOCK_DGRAM : SOCK_SEQPACKET) | SOCK_CLOEXEC, 0, Ends) != 0)
                Fail("socketpair");
            return {Ends[0], std::thread(WriteInPieces, Ends[1], Input, Seed, Framing::Messages, Datagrams, true)};
        }
        case Kind::Terminal: {
            if (openpty(&Ends[1], &Ends[0], nullptr, nullptr, nullptr) != 0) Fail("openpty");
            // Lines and Ctrl-D, and nothing else of the line discipline: no
            // echo, no signals, no CR made LF. Every other special character
            // is one that no input holds (Linux takes NUL for one too).
            termios Mode{};
            tcgetattr(Ends[0], &Mode);
            Mode.c_iflag = 0;
            Mode.c_lflag = ICANON;
            for (cc_t &Special : Mode.c_cc) Special = Unused;
            Mode.c_cc[VEOF] = EndOfFile;
            tcsetattr(Ends[0], TCSANOW, &Mode);
            // A Ctrl-D ends a line that has no LF, the next one ends the
            // input for the reader, and one more ends it for ReadRest.
            return {Ends[0],
                    std::thread(WriteInPieces, Ends[1], Input + std::string(3, EndOfFile), Seed, Framing::Stream, false,
                                false),
                    Ends[1]};
        }
    }
    return {Ends[0], std::thread(WriteInPieces, Ends[1], Input, Seed, Framing::Stream, false, true)};
}

std::string ReadRest(int Fd) {
    std::string Rest;
    char Chunk[4096];
    for (;;) {
        const ssize_t Count = read(Fd, Chunk, sizeof Chunk);
        if (Count > 0) {
            Rest.append(Chunk, static_cast<std::size_t>(Count));
        } else if (Count == 0) {
            return Rest;
        } else if (errno != EINTR) {
            Fail("reading the rest");
        }
    }
}

// The messages left, once all are sent: up to a message of no bytes, or
// the end.
std::string ReadRestOfMessages(int Fd) {
    std::string Rest;
    static char Message[65536];
    for (;;) {
        const ssize_t Count = recv(Fd, Message, sizeof Message, MSG_DONTWAIT);
        if (Count > 0) {
            Rest.append(Message, static_cast<std::size_t>(Count));
        } else if (Count == 0 || errno == EAGAIN) {
            return Rest;
        } else if (errno != EINTR) {
            Fail("receiving the rest");
        }
    }
}

// A terminal has no end for the rest: how many of the Ctrl-Ds the reader
// took is not known. Once they are all written, a line that no input holds
// marks the end, and a read of nothing is one of the Ctrl-Ds.
std::string ReadRestOfTerminal(const Opened &Source) {
    const std::string End = "\n\x01end of the rest\n";
    WriteAll(Source.Master, End);
    std::string Rest;
    char Chunk[4096];
    while (!Rest.ends_with(End)) {
        const ssize_t Count = read(Source.Fd, Chunk, sizeof Chunk);
        if (Count < 0 && errno == EINTR) continue;
        if (Count < 0) Fail("reading the terminal");
        Rest.append(Chunk, static_cast<std::size_t>(Count));
    }
    return Rest.substr(0, Rest.size() - End.size());
}

// Standard output goes to /dev/null while it lives.
class QuietOutput {
public:
    QuietOutput() : Saved(dup(STDOUT_FILENO)) {
        if (Saved < 0) Fail("saving stdout");
        const int Null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (Null < 0) Fail("opening /dev/null");
        dup2(Null, STDOUT_FILENO);
        close(Null);
    }
    ~QuietOutput() {
        dup2(Saved, STDOUT_FILENO);
        close(Saved);
    }
    QuietOutput(const QuietOutput &) = delete;
    QuietOutput &operator=(const QuietOutput &) = delete;
    QuietOutput(QuietOutput &&) = delete;
    QuietOutput &operator=(QuietOutput &&) = delete;

private:
    int Saved;
};

}  // namespace

const char *KindName(Kind From) {
    switch (From) {
        case Kind::Pipe: return "pipe";
        case Kind::PipeInPieces: return "pipe in pieces";
        case Kind::SocketInPieces: return "socket in pieces";
        case Kind::File: return "file";
        case Kind::Terminal: return "terminal";
        case Kind::DatagramsInPieces: return "datagram socket";
        case Kind::PacketsInPieces: return "seqpacket socket";
    }
    return "?";
}

bool Fits(const std::string &Input, Kind From) {
    if (From == Kind::Pipe) return Input.size() <= PipeCapacity;
    if (From != Kind::Terminal) return true;
    std::size_t LineStart = 0;
    for (std::size_t At = 0; At < Input.size(); ++At) {
        if (Input[At] == EndOfFile || Input[At] == Unused) return false;
        if (Input[At] == '\n') LineStart = At + 1;
        if (At - LineStart >= 4000) return false;
    }
    return true;
}

Result ReadLength(const std::string &Input, Kind From, std::uint64_t Seed) {
    Opened Source = Open(Input, From, Seed);
    const int Fd = Source.Fd;
    fake::Reset();
    console::ForgetPlainInput();
    fake::State.ReadLine = [Fd](InputLine &Line) { return console::ReadPlainLine(Fd, Line); };
    Result Got{0, -1, ""};
    IntArray Values{};
    {
        const QuietOutput Quiet;
        const std::optional<fake::Ended> End = fake::RunUntilEnd([&] { FillArray(Got.Count, Values); });
        if (End.has_value()) Got.Status = End->Status;
    }
    // A pipe's writer may wait for the rest to be read; a terminal's must
    // have written everything before the end is marked.
    if (From == Kind::Terminal) {
        Source.Writer.join();
        Got.Unread = ReadRestOfTerminal(Source);
    } else if (From == Kind::DatagramsInPieces || From == Kind::PacketsInPieces) {
        Source.Writer.join();
        Got.Unread = ReadRestOfMessages(Fd);
    } else {
        Got.Unread = ReadRest(Fd);
        if (Source.Writer.joinable()) Source.Writer.join();
    }
    close(Fd);
    if (Source.Master >= 0) close(Source.Master);
    return Got;
}

std::size_t UnreadFrom(const std::string &Input, Kind From, std::uint64_t Seed, std::size_t Used) {
    if (From != Kind::DatagramsInPieces && From != Kind::PacketsInPieces) return Used;
    std::size_t End = 0;
    for (const Piece &Each : PiecesOf(Input, Seed)) {
        if (End >= Used) break;
        End += Each.Size;
    }
    return End;
}

}  // namespace line_source
