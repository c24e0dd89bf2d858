#include "console/byte_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/output_buffer.h"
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

// Where no screen is followed and nothing has a deadline, nothing can cut a
// wait short, and a blocking read is the wait.
bool ReadIsTheWait(Deadline Until) { return Until == NoDeadline && WaitMask() == nullptr; }

// Before a read when no byte is known to be waiting: the wait and the count
// of the burst that came, or where the read is the wait, the output flushed.
int WaitForBurst(int Fd, Deadline Until, bool MustWait) {
    if (MustWait || !ReadIsTheWait(Until)) {
        const int Waited = FlushAndWaitForInput(Fd, Until);
        if (Waited != InputReady) return Waited;
        Input.Known = std::max(BytesWaiting(Fd), 1);  // at the end of input, the read tells
        return InputReady;
    }
    return OutputHeld() && !Flush() ? ByteWriteFailed : InputReady;
}

}  // namespace

Deadline DeadlineAfter(int Milliseconds) { return MonotonicNow() + Milliseconds * NanosecondsPerMillisecond; }

int FlushAndWaitForInput(int Fd, Deadline Until) {
    if (OutputHeld() && !Flush()) return ByteWriteFailed;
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
    if (Input.HeldStart < Input.HeldEnd) return static_cast<unsigned char>(Input.Held[Input.HeldStart++]);
    // A stop lets the terminal discard the keys it holds.
    if (const long Stops = CountScreenChanges().Stops; Input.Stops != Stops) {
        Input.Stops = Stops;
        Input.Known = 0;
    }
    for (bool MustWait = false;;) {
        if (Input.Known == 0) {
            const int Waited = WaitForBurst(Fd, Until, MustWait);
            if (Waited != InputReady) return Waited;
        }
        unsigned char Byte = 0;
        const ssize_t Count = read(Fd, &Byte, 1);
        if (Count == 1) {
            if (Input.Known > 0) --Input.Known;
            return Byte;
        }
        Input.Known = 0;
        if (Count == 0) return EndOfBytes;
        if (errno == EINTR) return ByteInterrupted;
        if (errno != EAGAIN) return ByteReadFailed;
        MustWait = true;  // a non-blocking descriptor that had nothing: wait for it
    }
}

void HoldForLater(const char *Bytes, std::size_t Length) {
    const std::size_t Kept = Input.HeldEnd - Input.HeldStart;
    std::memmove(Input.Held, Input.Held + Input.HeldStart, Kept);
    const std::size_t Taken = std::min(Length, sizeof Input.Held - Kept);
    std::memcpy(Input.Held + Kept, Bytes, Taken);
    Input.HeldStart = 0;
    Input.HeldEnd = Kept + Taken;
}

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

int ReadByteThroughScreenChanges(int Fd) {
    int Byte = ByteInterrupted;
    while (Byte == ByteInterrupted) Byte = ReadByte(Fd, NoDeadline);
    return Byte;
}

}  // namespace console
