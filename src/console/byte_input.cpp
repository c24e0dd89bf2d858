// glibc 2.36's fortified ppoll (_FORTIFY_SOURCE, as Debian builds packages)
// calls the 32-bit time one on the 32-bit architectures whatever _TIME_BITS
// says, and reads the 64-bit timespec of a wait as two 32-bit words: the
// waits here are built unfortified, so that ppoll is its 64-bit time self.
#undef _FORTIFY_SOURCE

#include "console/byte_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/screen.h"
#include "console/terminal_mode.h"

namespace console {
namespace {

constexpr Deadline NanosecondsPerMillisecond = 1'000'000;
constexpr Deadline NanosecondsPerSecond = 1'000'000'000;

Deadline MonotonicNow() {
    timespec Now{};
    if (clock_gettime(CLOCK_MONOTONIC, &Now) != 0) return 0;  // no clock: every deadline has passed
    return static_cast<Deadline>(Now.tv_sec) * NanosecondsPerSecond + Now.tv_nsec;
}

// How many bytes are there to be read at once; 0 where it cannot be told.
int BytesWaiting(int Fd) {
    int Count = 0;
    return ioctl(Fd, FIONREAD, &Count) == 0 ? Count : 0;
}

// The state of the input: the bytes known to be waiting in it, counted once
// a burst, so that each is read with no look before it, and the stops so
// far when they were counted; and the bytes held for the program's own
// later reads. A piped run only reads it.
struct InputState {
    int Known;
    long Stops;
    std::size_t HeldStart;
    std::size_t HeldEnd;
    char Held[HeldCapacity];
};
InputState Input{};

// A held byte, or -1 where none is held.
int TakeHeldByte() {
    if (Input.HeldStart == Input.HeldEnd) return -1;
    return static_cast<unsigned char>(Input.Held[Input.HeldStart++]);
}

// One byte read where the read is the wait: the screen-change signals are
// let through meanwhile, as FlushAndWaitForInput lets them, so that their
// handlers act while the program waits.
ssize_t ReadWaiting(int Fd, unsigned char &Byte) {
    const sigset_t *Waiting = WaitMask();
    sigset_t Before;
    if (Waiting != nullptr) sigprocmask(SIG_SETMASK, Waiting, &Before);
    const ssize_t Count = read(Fd, &Byte, 1);
    const int Error = errno;
    if (Waiting != nullptr) sigprocmask(SIG_SETMASK, &Before, nullptr);
    errno = Error;
    return Count;
}

}  // namespace

Deadline DeadlineAfter(int Milliseconds) { return MonotonicNow() + Milliseconds * NanosecondsPerMillisecond; }

int FlushAndWaitForInput(int Fd, Deadline Until) {
    if (!FlushForWaiting()) return ByteWriteFailed;
    const Deadline Left = Until == NoDeadline ? 0 : std::max(Until - MonotonicNow(), Deadline{0});
    const timespec Timeout{static_cast<time_t>(Left / NanosecondsPerSecond),
                           static_cast<long>(Left % NanosecondsPerSecond)};
    pollfd Waiting{Fd, POLLIN, 0};
    const int Ready = ppoll(&Waiting, 1, Until == NoDeadline ? nullptr : &Timeout, WaitMask());
    if (Ready > 0) return InputReady;
    if (Ready == 0) return ByteTimedOut;
    return errno == EINTR ? ByteInterrupted : ByteReadFailed;
}

int ReadByte(int Fd, Deadline Until) {
    if (const int Held = TakeHeldByte(); Held >= 0) return Held;
    // A stop lets the terminal discard the keys it holds.
    if (const long Stops = CountScreenChanges().Stops; Input.Stops != Stops) {
        Input.Stops = Stops;
        Input.Known = 0;
    }
    for (;;) {
        if (Input.Known == 0) {
            const int Waited = FlushAndWaitForInput(Fd, Until);
            if (Waited != InputReady) return Waited;
            Input.Known = std::max(BytesWaiting(Fd), 1);  // at the end of input, the read tells
        }
        unsigned char Byte = 0;
        const ssize_t Count = read(Fd, &Byte, 1);
        if (Count == 1) {
            --Input.Known;
            return Byte;
        }
        Input.Known = 0;
        if (Count == 0 && (!ReadsNeverWait(Fd) || HungUp(Fd))) return EndOfBytes;
        if (Count < 0 && errno == EINTR) return ByteInterrupted;
        if (Count < 0 && errno != EAGAIN) return ByteReadFailed;
        // What was counted was discarded, or a non-blocking descriptor had
        // nothing: wait for what comes.
    }
}

int ReadPlainByte(int Fd) {
    if (const int Held = TakeHeldByte(); Held >= 0) return Held;
    if (!FlushForWaiting()) return ByteWriteFailed;
    for (;;) {
        unsigned char Byte = 0;
        const ssize_t Count = ReadWaiting(Fd, Byte);
        if (Count == 1) return Byte;
        if (Count == 0) return HungUp(Fd) ? ByteReadFailed : EndOfBytes;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return ByteReadFailed;
        const int Waited = FlushAndWaitForInput(Fd, NoDeadline);  // a non-blocking descriptor that had nothing
        if (Waited != InputReady && Waited != ByteInterrupted) return Waited;
    }
}

void HoldForLater(const char *Bytes, std::size_t Length) {
    std::size_t Room = 0;
    char *const Into = HoldingRoom(Room);
    const std::size_t Taken = std::min(Length, Room);
    std::memcpy(Into, Bytes, Taken);
    HoldReceived(Taken);
}

char *HoldingRoom(std::size_t &Room) {
    const std::size_t Kept = Input.HeldEnd - Input.HeldStart;
    std::memmove(Input.Held, Input.Held + Input.HeldStart, Kept);
    Input.HeldStart = 0;
    Input.HeldEnd = Kept;
    Room = sizeof Input.Held - Kept;
    return Input.Held + Kept;
}

void HoldReceived(std::size_t Count) { Input.HeldEnd += Count; }

std::size_t PeekHeld(char *Into, std::size_t Capacity) {
    const std::size_t Count = std::min(Capacity, Input.HeldEnd - Input.HeldStart);
    std::memcpy(Into, Input.Held + Input.HeldStart, Count);
    return Count;
}

void ForgetInput() {
    Input.Known = 0;
    Input.HeldStart = 0;
    Input.HeldEnd = 0;
}

void DropHeld(std::size_t Count) { Input.HeldStart += std::min(Count, Input.HeldEnd - Input.HeldStart); }

}  // namespace console
