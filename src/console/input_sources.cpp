// Each kind of input looked at in blocks, and exactly the line's bytes taken from it.
#include "console/input_sources.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/byte_input.h"

namespace console {
namespace {

constexpr std::size_t BlockSize = std::size_t{64} * 1024;
// A pipe or a stream socket is looked at into at most the first half of the
// block; the bytes are then taken for good into the block right after
// those looked at (the same page, for a short line), and compared.
constexpr std::size_t LookSize = BlockSize / 2;
char Block[BlockSize];

bool IsCanonicalTerminal(int Fd) {
    termios Mode{};
    return tcgetattr(Fd, &Mode) == 0 && (Mode.c_lflag & ICANON) != 0;
}

int SocketType(int Fd) {
    int Type = 0;
    socklen_t Length = sizeof Type;
    return getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Length) == 0 ? Type : -1;
}

// Some files in /proc refuse to seek, and the rest of a block would be lost there.
SourceKind KindOf(int Fd) {
    const int Flags = fcntl(Fd, F_GETFL);
    if (Flags >= 0 && (Flags & O_ACCMODE) == O_WRONLY) return SourceKind::Unreadable;
    struct stat Status = {};
    if (fstat(Fd, &Status) != 0) return SourceKind::Bytes;
    if (S_ISREG(Status.st_mode)) return lseek(Fd, 0, SEEK_CUR) >= 0 ? SourceKind::SeekableFile : SourceKind::Bytes;
    if (S_ISFIFO(Status.st_mode)) return SourceKind::Pipe;
    if (S_ISSOCK(Status.st_mode)) {
        const int Type = SocketType(Fd);
        if (Type == SOCK_DGRAM || Type == SOCK_SEQPACKET) return SourceKind::Messages;
        return Type == SOCK_STREAM ? SourceKind::StreamSocket : SourceKind::Bytes;
    }
    if (S_ISCHR(Status.st_mode) && IsCanonicalTerminal(Fd)) return SourceKind::LineTerminal;
    return SourceKind::Bytes;
}

// Reads exactly Length bytes from Fd into Into, which Fd holds; false where
// a read fails or ends first.
bool ReadExactly(int Fd, char *Into, std::size_t Length) {
    for (std::size_t Got = 0; Got < Length;) {
        const ssize_t Count = read(Fd, Into + Got, Length - Got);
        if (Count > 0) {
            Got += static_cast<std::size_t>(Count);
        } else if (Count == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The program's own pipe, which tee fills with a copy of what stdin's holds.
int CopyPipe[2] = {-1, -1};

bool OpenCopyPipe() { return CopyPipe[0] >= 0 || pipe2(CopyPipe, O_CLOEXEC | O_NONBLOCK) == 0; }

// Copies the start of what the pipe holds into Block, leaving it in the
// pipe. As read: a byte count, 0 at the end, or -1 and errno (EAGAIN where
// it holds nothing yet).
ssize_t CopyFromPipe(int Fd) {
    if (!OpenCopyPipe()) return -1;
    const ssize_t Copied = tee(Fd, CopyPipe[1], LookSize, SPLICE_F_NONBLOCK);
    if (Copied <= 0) return Copied;
    if (ReadExactly(CopyPipe[0], Block, static_cast<std::size_t>(Copied))) return Copied;
    errno = EIO;
    return -1;
}

// The next byte into Block: 1, or EndOfBytes, ByteReadFailed or ByteWriteFailed.
int LookAtOneByte(ByteSource &Source) {
    const int Byte = ReadByteThroughScreenChanges(Source.Fd);
    if (Byte < 0) return Byte;
    Block[0] = static_cast<char>(Byte);
    Source.End = 1;
    return 1;
}

// One whole message into Into, without waiting: as recv gives it, but that
// the end stays the end. A message of no bytes ends the input, as a
// datagram socket has no end of its own.
ssize_t ReceiveMessage(ByteSource &Source, char *Into, std::size_t Capacity) {
    if (Source.MessagesEnded) return 0;
    const ssize_t Count = recv(Source.Fd, Into, Capacity, MSG_DONTWAIT);
    Source.MessagesEnded = Count == 0;
    return Count;
}

// One look at what the input holds, into Block; as read.
ssize_t LookOnce(ByteSource &Source) {
    switch (Source.Kind) {
        case SourceKind::Pipe: return CopyFromPipe(Source.Fd);
        case SourceKind::StreamSocket: return recv(Source.Fd, Block, LookSize, MSG_PEEK | MSG_DONTWAIT);
        case SourceKind::Messages: return ReceiveMessage(Source, Block, BlockSize);
        default: return read(Source.Fd, Block, BlockSize);
    }
}

// Takes the first Used bytes looked at from a pipe or stream socket for good,
// into the block after the look, and compares them with it: another
// reader of the same input may have taken some of them in between. Where it
// did, the bytes taken are what counts: they replace the block, and the
// input is read a byte at a time from then on. False where the input failed.
bool TakeLookedAt(ByteSource &Source, std::size_t Used) {
    char *const Taken = Block + Source.End;
    ssize_t Count = -1;
    while (Count < 0) {
        Count = read(Source.Fd, Taken, Used);
        if (Count < 0 && errno != EINTR) return false;
    }
    const auto Got = static_cast<std::size_t>(Count);
    if (Got == Used && std::memcmp(Taken, Block, Used) == 0) return true;
    std::memmove(Block, Taken, Got);
    Source.End = Got;
    Source.Replaced = true;
    Source.Kind = SourceKind::Bytes;
    return true;
}

// Takes the first Used bytes of the block from the input, for good; the rest
// stays for a later reader where the input allows, and is held for the
// program's own later reads where it does not (the rest of a message, or of
// a file that cannot seek back). False where the input failed.
bool TakeFromInput(ByteSource &Source, std::size_t Used) {
    Source.Replaced = false;
    if (Source.FromHeld) {
        DropHeld(Used);
        return true;
    }
    const std::size_t Rest = Source.End - Used;
    switch (Source.Kind) {
        case SourceKind::SeekableFile:
            if (Rest > 0 && lseek(Source.Fd, -static_cast<off_t>(Rest), SEEK_CUR) < 0) {
                HoldForLater(Block + Used, Rest);
                Source.Kind = SourceKind::Bytes;
            }
            return true;
        case SourceKind::Messages:
            if (Rest > 0) HoldForLater(Block + Used, Rest);
            return true;
        case SourceKind::Pipe:
        case SourceKind::StreamSocket: return TakeLookedAt(Source, Used);
        case SourceKind::LineTerminal:
        case SourceKind::Bytes:
        case SourceKind::Unreadable: return true;
    }
    return true;
}

// Where the line ends among the first Length bytes of the block: the count
// of its bytes there, its LF included where it has one.
std::size_t LinePart(std::size_t Length, bool &Ended) {
    const auto *LineEnd = static_cast<const char *>(std::memchr(Block, '\n', Length));
    Ended = LineEnd != nullptr;
    return Ended ? static_cast<std::size_t>(LineEnd - Block) + 1 : Length;
}

ByteSource KnownSource{-1, SourceKind::Bytes, false, 0, false, false};

}  // namespace

ByteSource &SourceOf(int Fd) {
    if (KnownSource.Fd != Fd) KnownSource = ByteSource{Fd, KindOf(Fd), false, 0, false, false};
    return KnownSource;
}

void ForgetSource() { KnownSource.Fd = -1; }

int LookAtInput(ByteSource &Source) {
    Source.End = PeekHeld(Block, LookSize);
    Source.FromHeld = Source.End > 0;
    if (Source.FromHeld) return static_cast<int>(Source.End);
    for (bool Wait = Source.Kind == SourceKind::LineTerminal;;) {
        if (Source.Kind == SourceKind::Unreadable) return ByteReadFailed;
        if (Source.Kind == SourceKind::Bytes) return LookAtOneByte(Source);
        if (Wait) {
            const int Waited = FlushAndWaitForInput(Source.Fd, NoDeadline);
            if (Waited == ByteInterrupted) continue;
            if (Waited != InputReady) return Waited;
        }
        const ssize_t Count = LookOnce(Source);
        if (Count > 0) {
            Source.End = static_cast<std::size_t>(Count);
            return static_cast<int>(Count);
        }
        if (Count == 0) return EndOfBytes;
        Wait = errno == EAGAIN;
        if (errno == EINTR || errno == EAGAIN) continue;
        if (Source.Kind != SourceKind::Pipe && Source.Kind != SourceKind::StreamSocket) return ByteReadFailed;
        Source.Kind = SourceKind::Bytes;
    }
}

const char *LookedAt() { return Block; }

long TakeLinePart(ByteSource &Source, bool &Ended) {
    std::size_t Part = LinePart(Source.End, Ended);
    if (!TakeFromInput(Source, Part)) return -1;
    if (Source.Replaced) {
        Part = LinePart(Source.End, Ended);
        if (Part < Source.End) HoldForLater(Block + Part, Source.End - Part);
    }
    return static_cast<long>(Part);
}

}  // namespace console
