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
#include "console/charset.h"
#include "console/terminal_mode.h"

namespace console {
namespace {

constexpr std::size_t BlockSize = std::size_t{64} * 1024;
// A look fills at most the first half of the block; the bytes are then
// taken for good into the block right after those looked at (the same
// page, for a short line), and compared.
constexpr std::size_t LookSize = BlockSize / 2;

// The input as found out at its first look, and the block it is looked at in.
// All zero to start with, so that the block costs the program's file
// nothing and a run's memory only the pages it looks with.
struct SourceState {
    bool Started;  // false before the first look
    int Fd;
    SourceKind Kind;
    bool MessagesEnded;     // a message of no bytes, or the end, came: no more come
    bool FromHeld;          // the last look gave bytes held from before (see HoldForLater)
    std::size_t Filled;     // how much of Block the last look filled
    std::size_t Printable;  // how many of the first bytes of the line's part are printable ASCII
    bool CopyPipeOpen;
    int CopyPipe[2];  // the program's own pipe, which tee fills with a copy of what stdin's holds
    char Block[BlockSize];
};
SourceState Source{};

// A look that may go on: a screen change or a refused way to look came first.
constexpr int LookAgain = -100;

bool IsCanonicalTerminal(int Fd) {
    termios Mode{};
    return tcgetattr(Fd, &Mode) == 0 && (Mode.c_lflag & ICANON) != 0;
}

// The errors of a call that the system refused (a seccomp filter, a
// security module, an old kernel), after which the input may still be read
// another way; any other error is the input's own (a reset connection).
bool IsRefusal(int Error) {
    return Error == EPERM || Error == EACCES || Error == ENOSYS || Error == EINVAL || Error == ENOMEM;
}

// A socket that does not tell its type is not read: how much of it a read
// would take cannot be known.
SourceKind SocketKind(int Fd) {
    int Type = 0;
    socklen_t Length = sizeof Type;
    if (getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Length) != 0) return SourceKind::Unreadable;
    if (Type == SOCK_DGRAM || Type == SOCK_SEQPACKET) return SourceKind::Messages;
    return Type == SOCK_STREAM ? SourceKind::StreamSocket : SourceKind::Bytes;
}

// Where the input's status cannot be had (a filter may refuse fstat): a
// socket still answers recv as one, a terminal still tells its mode, and
// anything else is read a byte at a time.
SourceKind KindWithoutStatus(int Fd) {
    if (recv(Fd, nullptr, 0, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != ENOTSOCK) return SocketKind(Fd);
    return IsCanonicalTerminal(Fd) ? SourceKind::LineTerminal : SourceKind::Bytes;
}

SourceKind KindOf(int Fd) {
    const int Flags = fcntl(Fd, F_GETFL);
    if (Flags >= 0 && (Flags & O_ACCMODE) == O_WRONLY) return SourceKind::Unreadable;
    struct stat Status = {};
    if (fstat(Fd, &Status) != 0) return KindWithoutStatus(Fd);
    if (S_ISREG(Status.st_mode)) {
        // The files of /proc that report no size may read past the offset
        // they are given (/proc/kmsg): those are read a byte at a time.
        return Status.st_size > 0 && lseek(Fd, 0, SEEK_CUR) >= 0 ? SourceKind::File : SourceKind::Bytes;
    }
    if (S_ISFIFO(Status.st_mode)) return SourceKind::Pipe;
    if (S_ISSOCK(Status.st_mode)) return SocketKind(Fd);
    if (S_ISCHR(Status.st_mode) && IsCanonicalTerminal(Fd)) return SourceKind::LineTerminal;
    return SourceKind::Bytes;
}

void StartSource(int Fd) {
    Source.Started = true;
    Source.Fd = Fd;
    Source.Kind = KindOf(Fd);
    Source.MessagesEnded = false;
    Source.Filled = 0;
}

// Starts again where Fd is not the input looked at so far.
void FollowSource(int Fd) {
    if (!Source.Started || Source.Fd != Fd) StartSource(Fd);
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

bool OpenCopyPipe() {
    if (!Source.CopyPipeOpen) Source.CopyPipeOpen = pipe2(Source.CopyPipe, O_CLOEXEC | O_NONBLOCK) == 0;
    return Source.CopyPipeOpen;
}

// Copies the start of what the pipe holds into the block, leaving it in
// the pipe. As read: a byte count, 0 at the end, or -1 and errno (EAGAIN
// where it holds nothing yet).
ssize_t CopyFromPipe() {
    if (!OpenCopyPipe()) return -1;
    const ssize_t Copied = tee(Source.Fd, Source.CopyPipe[1], LookSize, SPLICE_F_NONBLOCK);
    if (Copied <= 0) return Copied;
    if (ReadExactly(Source.CopyPipe[0], Source.Block, static_cast<std::size_t>(Copied))) return Copied;
    errno = EIO;
    return -1;
}

// What the file holds from its offset on, which stays where it is, so that
// another reader of the same open file is not moved by the look. As read.
ssize_t LookAtOffset() {
    const off_t Offset = lseek(Source.Fd, 0, SEEK_CUR);
    return Offset < 0 ? -1 : pread(Source.Fd, Source.Block, LookSize, Offset);
}

// One whole message, however long, received into the bytes held, without
// waiting: its size as recv gives it, but that the end stays the end and a
// message longer than they can hold fails (EMSGSIZE) rather than be cut.
// A message of no bytes ends the input, as a datagram socket has no end of
// its own.
ssize_t ReceiveMessage() {
    if (Source.MessagesEnded) return 0;
    std::size_t Room = 0;
    char *const Into = HoldingRoom(Room);
    const ssize_t Count = recv(Source.Fd, Into, Room, MSG_DONTWAIT | MSG_TRUNC);
    if (Count > static_cast<ssize_t>(Room)) {
        errno = EMSGSIZE;
        return -1;
    }
    if (Count > 0) HoldReceived(static_cast<std::size_t>(Count));
    Source.MessagesEnded = Count == 0;
    return Count;
}

// One look without waiting, as read gives it: into the block, or for
// messages into the bytes held.
ssize_t LookOnce() {
    switch (Source.Kind) {
        case SourceKind::File: return LookAtOffset();
        case SourceKind::Pipe: return CopyFromPipe();
        case SourceKind::StreamSocket: return recv(Source.Fd, Source.Block, LookSize, MSG_PEEK | MSG_DONTWAIT);
        case SourceKind::Messages: return ReceiveMessage();
        case SourceKind::LineTerminal:
        case SourceKind::Bytes:
        case SourceKind::Unreadable: break;
    }
    return 0;
}

// The next byte into the block: 1, or EndOfBytes, ByteReadFailed or ByteWriteFailed.
int LookAtOneByte() {
    const int Byte = ReadPlainByte(Source.Fd);
    if (Byte < 0) return Byte;
    Source.Block[0] = static_cast<char>(Byte);
    Source.Filled = 1;
    return 1;
}

// A terminal in canonical mode blocks in its read, so the wait comes first.
// Where its mode has changed under the reader (another program's stty),
// a read could take more than the line, so it is read a byte at a time.
int LookAtTerminalLine() {
    const int Waited = FlushAndWaitForInput(Source.Fd, NoDeadline);
    if (Waited == ByteInterrupted) return LookAgain;
    if (Waited != InputReady) return Waited;
    if (!IsCanonicalTerminal(Source.Fd)) {
        Source.Kind = SourceKind::Bytes;
        return LookAgain;
    }
    const ssize_t Count = read(Source.Fd, Source.Block, BlockSize);
    if (Count > 0) {
        Source.Filled = static_cast<std::size_t>(Count);
        return static_cast<int>(Count);
    }
    if (Count == 0) return HungUp(Source.Fd) ? ByteReadFailed : EndOfBytes;
    return errno == EINTR || errno == EAGAIN ? LookAgain : ByteReadFailed;  // EAGAIN: what was typed was discarded
}

// A look at a file, pipe or socket that failed with errno: LookAgain where
// it may go on (after a wait where nothing had come yet, or a byte at a
// time where the look was refused), else how the look ends.
int AfterFailedLook() {
    if (errno == EINTR) return LookAgain;
    if (errno == EAGAIN) {
        const int Waited = FlushAndWaitForInput(Source.Fd, NoDeadline);
        return Waited == InputReady || Waited == ByteInterrupted ? LookAgain : Waited;
    }
    if (Source.Kind == SourceKind::Messages || !IsRefusal(errno)) return ByteReadFailed;
    Source.Kind = SourceKind::Bytes;
    return LookAgain;
}

// The next look: a byte count, an ending, or LookAgain.
int LookOnceMore() {
    switch (Source.Kind) {
        case SourceKind::Unreadable: return ByteReadFailed;
        case SourceKind::Bytes: return LookAtOneByte();
        case SourceKind::LineTerminal: return LookAtTerminalLine();
        case SourceKind::File:
        case SourceKind::Pipe:
        case SourceKind::StreamSocket:
        case SourceKind::Messages: break;
    }
    const ssize_t Count = LookOnce();
    if (Count > 0 && Source.Kind == SourceKind::Messages) return LookAgain;  // now held
    if (Count > 0) {
        Source.Filled = static_cast<std::size_t>(Count);
        return static_cast<int>(Count);
    }
    return Count == 0 ? EndOfBytes : AfterFailedLook();
}

// Where the line ends among the first Length bytes of the block: the count
// of its bytes there, its LF included where it has one. One scan finds the
// printable ASCII at its start, for the echo, and the line's end where
// that is the byte after them, as in a long line of text.
std::size_t LinePart(std::size_t Length, bool &Ended) {
    Source.Printable = PrintableAsciiRun(Source.Block, Length);
    const char *const After = Source.Block + Source.Printable;
    const auto *LineEnd = Source.Printable < Length && *After == '\n'
                              ? After
                              : static_cast<const char *>(std::memchr(After, '\n', Length - Source.Printable));
    Ended = LineEnd != nullptr;
    return Ended ? static_cast<std::size_t>(LineEnd - Source.Block) + 1 : Length;
}

// The line's part of bytes taken that were not those looked at, now at the
// block's start: the rest is the program's own to read next, and the
// input is read a byte at a time from then on.
long LinePartOfReplaced(std::size_t Got, bool &Ended) {
    Source.Filled = Got;
    Source.Kind = SourceKind::Bytes;
    const std::size_t Part = LinePart(Got, Ended);
    if (Part < Got) HoldForLater(Source.Block + Part, Got - Part);
    return static_cast<long>(Part);
}

// Takes the first Used bytes looked at from a file, pipe or stream socket
// for good, into the block after the look, and compares them with it:
// another reader of the same input may have taken some of them in
// between. A non-blocking input that another reader emptied is waited on,
// as a blocking one waits in its read.
long TakeLookedAt(std::size_t Used, bool &Ended) {
    char *const Taken = Source.Block + Source.Filled;
    ssize_t Count = -1;
    while (Count < 0) {
        Count = read(Source.Fd, Taken, Used);
        if (Count >= 0 || errno == EINTR) continue;
        if (errno != EAGAIN) return ByteReadFailed;
        const int Waited = FlushAndWaitForInput(Source.Fd, NoDeadline);
        if (Waited != InputReady && Waited != ByteInterrupted) return Waited;
    }
    const auto Got = static_cast<std::size_t>(Count);
    if (Got == Used && std::memcmp(Taken, Source.Block, Used) == 0) return static_cast<long>(Used);
    std::memmove(Source.Block, Taken, Got);
    return LinePartOfReplaced(Got, Ended);
}

}  // namespace

SourceKind KindOfInput(int Fd) {
    FollowSource(Fd);
    return Source.Kind;
}

void ForgetSource() { Source.Started = false; }

int LookAtInput(int Fd) {
    FollowSource(Fd);
    for (;;) {
        Source.Filled = PeekHeld(Source.Block, LookSize);
        Source.FromHeld = Source.Filled > 0;
        if (Source.FromHeld) return static_cast<int>(Source.Filled);
        const int Got = LookOnceMore();
        if (Got != LookAgain) return Got;
    }
}

const char *LookedAt() { return Source.Block; }

std::size_t PrintableLookedAt() { return Source.Printable; }

long TakeLinePart(bool &Ended) {
    const std::size_t Part = LinePart(Source.Filled, Ended);
    if (Source.FromHeld) {
        DropHeld(Part);
        return static_cast<long>(Part);
    }
    switch (Source.Kind) {
        case SourceKind::File:
        case SourceKind::Pipe:
        case SourceKind::StreamSocket: return TakeLookedAt(Part, Ended);
        case SourceKind::LineTerminal:
            // More than a line came: the mode changed between the look at it and the read.
            if (Part < Source.Filled) HoldForLater(Source.Block + Part, Source.Filled - Part);
            break;
        case SourceKind::Messages:
        case SourceKind::Bytes:
        case SourceKind::Unreadable: break;
    }
    return static_cast<long>(Part);
}

}  // namespace console
