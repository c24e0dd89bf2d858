#include "console/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace console {
namespace {

constexpr int EscapeByte = 0x1B;

Key Simple(KeyCode Code) { return Key{Code, {}, 0}; }

Key FromFailure(int Outcome) { return Simple(Outcome == ByteReadFailed ? KeyCode::ReadError : KeyCode::EndOfInput); }

bool IsCsiFinal(int Byte) { return Byte >= 0x40 && Byte <= 0x7E; }

// The next byte of a key that has begun: a signal does not cut the key short.
int ReadMore(int Fd) {
    int Byte = ByteInterrupted;
    while (Byte == ByteInterrupted) Byte = ReadByte(Fd, EscapeWaitMilliseconds);
    return Byte;
}

Key ReadCharacter(int Fd, int First) {
    Key Result{KeyCode::Character, {}, 0};
    std::mbstate_t State{};
    int Byte = First;
    for (;;) {
        Result.Bytes[Result.Length++] = static_cast<char>(Byte);
        wchar_t Wide = 0;
        const char Last = Result.Bytes[Result.Length - 1];
        const std::size_t Decoded = std::mbrtowc(&Wide, &Last, 1, &State);
        if (Decoded == static_cast<std::size_t>(-2) && Result.Length < MB_LEN_MAX) {
            Byte = ReadMore(Fd);  // the rest of a character comes at once
            if (Byte >= 0) continue;
        }
        if (Decoded == static_cast<std::size_t>(-1) || Decoded == static_cast<std::size_t>(-2)) {
            // Bytes that are no character of the charset stand for one unknown character.
            Result.Bytes[0] = '?';
            Result.Length = 1;
            return Result;
        }
        if (std::iswprint(static_cast<std::wint_t>(Wide)) == 0 || wcwidth(Wide) != 1) return Simple(KeyCode::Ignored);
        return Result;
    }
}

// After Esc: a CSI ("ESC [ ... final") or SS3 ("ESC O x") sequence, or Alt with
// a key, is consumed whole. Silence within the wait means the Esc key itself.
Key ReadAfterEscape(int Fd) {
    const int Second = ReadMore(Fd);
    if (Second == ByteTimedOut) return Simple(KeyCode::Escape);
    if (Second < 0) return FromFailure(Second);
    if (Second == '[') {
        int Byte = ReadMore(Fd);
        if (Byte == '[') Byte = ReadMore(Fd);  // the Linux console's F1 to F5
        while (Byte >= 0 && !IsCsiFinal(Byte)) Byte = ReadMore(Fd);
    } else if (Second == 'O') {
        ReadMore(Fd);
    } else if (Second >= 0x80) {
        ReadCharacter(Fd, Second);  // Alt with a multi-byte character
    }
    return Simple(KeyCode::Ignored);
}

}  // namespace

int ReadByte(int Fd, int TimeoutMilliseconds) {
    for (;;) {
        if (TimeoutMilliseconds >= 0) {
            pollfd Waiting{Fd, POLLIN, 0};
            const int Ready = poll(&Waiting, 1, TimeoutMilliseconds);
            if (Ready == 0) return ByteTimedOut;
            if (Ready < 0) return errno == EINTR ? ByteInterrupted : ByteReadFailed;
        }
        unsigned char Byte = 0;
        const ssize_t Count = read(Fd, &Byte, 1);
        if (Count == 1) return Byte;
        if (Count == 0) return EndOfBytes;
        if (errno == EINTR) return ByteInterrupted;
        if (errno == EAGAIN) {  // a non-blocking descriptor: wait as a blocking read would
            pollfd Waiting{Fd, POLLIN, 0};
            poll(&Waiting, 1, -1);
            continue;
        }
        return ByteReadFailed;
    }
}

Key ReadKey(int Fd) {
    const int First = ReadByte(Fd, -1);
    if (First == ByteInterrupted) return Simple(KeyCode::Interrupted);
    if (First < 0) return FromFailure(First);
    if (First == EscapeByte) return ReadAfterEscape(Fd);
    if (First == '\r' || First == '\n') return Simple(KeyCode::Enter);
    if (First == 0x7F || First == '\b') return Simple(KeyCode::Backspace);
    if (First < 0x20) return Simple(KeyCode::Ignored);
    return ReadCharacter(Fd, First);
}

}  // namespace console
