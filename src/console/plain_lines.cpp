#include "console/plain_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "console/keys.h"
#include "console/screen.h"

namespace console {
namespace {

// ---- Bytes: blocks from a seekable regular file, single bytes from anything else ----

constexpr std::size_t BlockSize = std::size_t{64} * 1024;
char Block[BlockSize];

struct ByteSource {
    int Fd;
    bool InBlocks;
    std::size_t End;  // how much of Block the last read filled
};

// A regular file whose offset can be put back after a block read: some files
// in /proc refuse to seek, and the rest of a block would be lost there.
bool ReadsInBlocks(int Fd) {
    struct stat Status {};
    return fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode) && lseek(Fd, 0, SEEK_CUR) >= 0;
}

// Fills Block from its start up to Source.End: a byte count of at least 1,
// or EndOfBytes or ByteReadFailed.
int Refill(ByteSource &Source) {
    Source.End = 0;
    if (!Source.InBlocks) {
        int Byte = ByteInterrupted;
        while (Byte == ByteInterrupted) Byte = ReadByte(Source.Fd, NoDeadline);
        if (Byte < 0) return Byte;
        Block[0] = static_cast<char>(Byte);
        Source.End = 1;
        return 1;
    }
    for (;;) {
        const ssize_t Count = read(Source.Fd, Block, BlockSize);
        if (Count > 0) {
            Source.End = static_cast<std::size_t>(Count);
            return static_cast<int>(Count);
        }
        if (Count == 0) return EndOfBytes;
        if (errno != EINTR) return ByteReadFailed;
    }
}

// The file offset goes back to just after the first Used bytes of the block,
// for a later reader.
void GiveBackUnused(const ByteSource &Source, std::size_t Used) {
    if (Source.InBlocks && Source.End > Used) (void)lseek(Source.Fd, -static_cast<off_t>(Source.End - Used), SEEK_CUR);
}

// ---- The echo: one character at a time, controls made blanks ----

bool IsPrintableAscii(char Byte) { return Byte >= 0x20 && Byte < 0x7F; }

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
        } else if (Complete && std::iswprint(static_cast<std::wint_t>(Wide)) != 0 && wcwidth(Wide) == 1 &&
                   !MayActAsControl(Line.Pending, Length)) {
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
        std::size_t Run = Position;
        while (Run < Length && IsPrintableAscii(Bytes[Run])) ++Run;
        if (Run > Position) {
            EndCharacter(Line);
            PutCharacters(Bytes + Position, static_cast<int>(Run - Position));
            Position = Run;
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
    std::copy_n(Bytes, Taken, Line.Text + Line.Length);
    Line.Length += static_cast<int>(Taken);
}

}  // namespace

LineOutcome ReadPlainLine(int Fd, KeyboardLine &Line) {
    Line.Length = 0;
    ByteSource Source{Fd, ReadsInBlocks(Fd), 0};
    Echo Echoed{};
    bool Any = false;
    bool HeldReturn = false;  // a CR at the end of the bytes so far, perhaps part of the line end
    const auto Take = [&](const char *Bytes, std::size_t Length) {
        Keep(Line, Bytes, Length);
        EchoBytes(Echoed, Bytes, Length);
    };
    for (;;) {
        const int Got = Refill(Source);
        if (Got == ByteReadFailed) return LineOutcome::ReadError;
        if (Got == EndOfBytes && !Any) return LineOutcome::EndOfInput;
        if (Got == EndOfBytes) {
            if (HeldReturn) Take("\r", 1);
            break;
        }
        Any = true;
        const auto *LineEnd = static_cast<const char *>(std::memchr(Block, '\n', Source.End));
        const std::size_t Used = LineEnd == nullptr ? Source.End : static_cast<std::size_t>(LineEnd - Block);
        if (HeldReturn && Used > 0) Take("\r", 1);
        HeldReturn = Used > 0 && Block[Used - 1] == '\r';
        Take(Block, HeldReturn ? Used - 1 : Used);
        if (!Flush()) return LineOutcome::WriteFailed;
        if (LineEnd != nullptr) {
            GiveBackUnused(Source, Used + 1);
            break;
        }
    }
    EndCharacter(Echoed);
    PutLineBreak();
    return Flush() ? LineOutcome::Entered : LineOutcome::WriteFailed;
}

}  // namespace console
