#include "console/plain_lines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "console/byte_input.h"
#include "console/charset.h"
#include "console/output_buffer.h"
#include "console/screen.h"

namespace console {
namespace {

// ---- Bytes: in blocks, and never past the line where others may read on ----

constexpr std::size_t BlockSize = std::size_t{64} * 1024;
// A pipe or a stream socket is looked at into at most the first half of the
// block; the bytes are then taken for good into the block right after
// those looked at (the same page, for a short line), and compared.
constexpr std::size_t LookSize = BlockSize / 2;
char Block[BlockSize];

// How a block can be had from the input without taking bytes past the line.
enum class SourceKind {
    SeekableFile,  // read a block, then move the offset back to the line's end
    Pipe,          // copy what the pipe holds with tee, then take the line's bytes
    StreamSocket,  // look with MSG_PEEK, then take the line's bytes
    Messages,      // a whole message a read: what follows the line in it is held
    LineTerminal,  // a terminal in canonical mode hands over at most one line per read
    Bytes,         // anything else: a byte at a time
    Unreadable,    // opened for writing only (a pipe's write end would never have input)
};

// The input, found out at its first line and kept for the run: a way to
// look that fails, or another reader seen, lasts.
struct ByteSource {
    int Fd;  // -1 before the first line
    SourceKind Kind;
    bool MessagesEnded;  // a message of no bytes, or the end, came: no more come
    std::size_t End;     // how much of Block the last look filled
    bool FromHeld;       // the look gave bytes held from before (see HoldForLater)
    bool Replaced;       // the bytes taken were not those looked at, and now fill Block up to End
};
ByteSource KnownSource{-1, SourceKind::Bytes, false, 0, false, false};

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
    int Byte = ByteInterrupted;
    while (Byte == ByteInterrupted) Byte = ReadByte(Source.Fd, NoDeadline);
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

// Reads into Block what Source can give without taking bytes past the line:
// a byte count of at least 1, or EndOfBytes, ByteReadFailed or ByteWriteFailed.
// Bytes held from before come first. A pipe or socket is looked at without
// waiting, and waited on only where it had nothing; a terminal's read
// blocks, so the wait (which writes what is held back) comes first. Where
// the fast look at a pipe or stream socket fails, the input is read a byte
// at a time, which shows whether it is the input that fails.
int Look(ByteSource &Source) {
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
bool TakeFromSource(ByteSource &Source, std::size_t Used) {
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

// Takes the part of the block that belongs to the line from the input: how
// many of its first bytes, its LF included where it ends in the block; or -1
// where the input failed. Where the bytes taken were not those looked at,
// the line ends at the first LF of those taken, and what follows it is the
// program's own to read next.
long TakeLinePart(ByteSource &Source, bool &Ended) {
    std::size_t Part = LinePart(Source.End, Ended);
    if (!TakeFromSource(Source, Part)) return -1;
    if (Source.Replaced) {
        Part = LinePart(Source.End, Ended);
        if (Part < Source.End) HoldForLater(Block + Part, Source.End - Part);
    }
    return static_cast<long>(Part);
}

// ---- The echo: one character at a time, controls made blanks ----

struct Echo {
    std::mbstate_t State;
    char Pending[MB_LEN_MAX];  // the bytes of a character not yet complete
    int PendingLength;
};

void EchoBlank() { PutCharacter(" ", 1); }

// One byte of a character beyond ASCII, or of a byte that is no character.
void EchoWide(Echo &Line, char Byte) {
    for (;;) {
        wchar_t Wide = 0;
        const std::size_t Decoded = std::mbrtowc(&Wide, &Byte, 1, &Line.State);
        const bool StartedBefore = Line.PendingLength > 0;
        Line.Pending[Line.PendingLength++] = Byte;
        if (Decoded == static_cast<std::size_t>(-2) && Line.PendingLength < MB_LEN_MAX) return;
        const bool Complete = Decoded != static_cast<std::size_t>(-1) && Decoded != static_cast<std::size_t>(-2);
        const int Length = Line.PendingLength;
        Line.State = std::mbstate_t{};
        Line.PendingLength = 0;
        if (!Complete && StartedBefore) {
            // A byte that cannot continue the character before it ends that
            // one as unknown, and may begin a character of its own.
            PutCharacter("?", 1);
            continue;
        }
        if (Complete && std::iswcntrl(static_cast<std::wint_t>(Wide)) != 0) {
            EchoBlank();
        } else if (Complete && HowShown(Wide, Line.Pending, Length) == CharacterShown::AsItself) {
            PutCharacter(Line.Pending, Length);
        } else {
            PutCharacter("?", 1);
        }
        return;
    }
}

// An incomplete character at the line's end is an unknown one.
void EndCharacter(Echo &Line) {
    if (Line.PendingLength > 0) PutCharacter("?", 1);
    Line.PendingLength = 0;
    Line.State = std::mbstate_t{};
}

// Bytes of a line, printable ASCII passed on in runs.
void EchoBytes(Echo &Line, const char *Bytes, std::size_t Length) {
    for (std::size_t Position = 0; Position < Length;) {
        const std::size_t Run = PrintableAsciiRun(Bytes + Position, Length - Position);
        if (Run > 0) {
            EndCharacter(Line);
            PutPrintableAscii(Bytes + Position, static_cast<int>(Run));
            Position += Run;
        } else if (static_cast<unsigned char>(Bytes[Position]) >= 0x80) {
            EchoWide(Line, Bytes[Position++]);
        } else {
            EndCharacter(Line);
            EchoBlank();
            ++Position;
        }
    }
}

// ---- The line: what the length reader needs of it ----

void Keep(KeyboardLine &Line, const char *Bytes, std::size_t Length) {
    if (Line.Length == 0) {
        while (Length > 0 && IsBlankCode(*Bytes)) {
            ++Bytes;
            --Length;
        }
    }
    const auto Room = sizeof Line.Text - static_cast<std::size_t>(Line.Length);
    const std::size_t Taken = std::min(Length, Room);
    std::memcpy(Line.Text + Line.Length, Bytes, Taken);
    Line.Length += static_cast<int>(Taken);
}

// The line as it is read: kept for the length reader, and echoed.
struct PlainLine {
    KeyboardLine *Line;
    Echo Echoed;
    bool HeldReturn;  // a CR at the end of the bytes so far, perhaps part of the line end
};

void Take(PlainLine &Read, const char *Bytes, std::size_t Length) {
    Keep(*Read.Line, Bytes, Length);
    EchoBytes(Read.Echoed, Bytes, Length);
}

// The first InLine bytes of the block, all of the line; a CR at their end
// waits to see whether an LF follows.
void TakePart(PlainLine &Read, std::size_t InLine) {
    if (Read.HeldReturn && InLine > 0) Take(Read, "\r", 1);
    Read.HeldReturn = InLine > 0 && Block[InLine - 1] == '\r';
    Take(Read, Block, Read.HeldReturn ? InLine - 1 : InLine);
}

// A CR before the LF is part of the line end; one at the end of the input is not.
void FinishLine(PlainLine &Read, bool InputEnded) {
    if (InputEnded && Read.HeldReturn) Take(Read, "\r", 1);
    EndCharacter(Read.Echoed);
}

// The source behind Fd, found out once.
ByteSource &SourceOf(int Fd) {
    if (KnownSource.Fd != Fd) KnownSource = ByteSource{Fd, KindOf(Fd), false, 0, false, false};
    return KnownSource;
}

}  // namespace

LineOutcome ReadPlainLine(int Fd, KeyboardLine &Line) {
    Line.Length = 0;
    ByteSource &Input = SourceOf(Fd);
    PlainLine Read{&Line, {}, false};
    bool Any = false;
    bool InputEnded = false;
    for (bool Ended = false; !Ended;) {
        const int Got = Look(Input);
        if (Got == ByteReadFailed) return LineOutcome::ReadError;
        if (Got == ByteWriteFailed) return LineOutcome::WriteFailed;
        InputEnded = Got == EndOfBytes;
        if (InputEnded && !Any) return LineOutcome::EndOfInput;
        if (InputEnded) break;
        const long Part = TakeLinePart(Input, Ended);
        if (Part < 0) return LineOutcome::ReadError;
        Any = Any || Part > 0;
        TakePart(Read, Ended ? static_cast<std::size_t>(Part) - 1 : static_cast<std::size_t>(Part));
        if (OutputFailed()) return LineOutcome::WriteFailed;
    }
    FinishLine(Read, InputEnded);
    PutLineBreak();
    return Flush() ? LineOutcome::Entered : LineOutcome::WriteFailed;
}

int ReadPlainKey(int Fd) {
    ByteSource &Input = SourceOf(Fd);
    if (Input.Kind == SourceKind::Messages) {
        const int Got = Look(Input);  // the held bytes, or a whole message
        if (Got < 0) return Got;
        if (!Input.FromHeld) HoldForLater(Block, Input.End);
    }
    int Byte = ByteInterrupted;
    while (Byte == ByteInterrupted) Byte = ReadByte(Fd, NoDeadline);
    return Byte;
}

void ForgetPlainInput() {
    KnownSource.Fd = -1;
    ForgetInput();
}

}  // namespace console
