// The output buffer and the writes that empty it.
#include "console/output_buffer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace console {
namespace {

constexpr std::size_t BufferSize = 4096;

struct OutputState {
    std::size_t Pending;
    bool WriteFailed;  // kept until DropPending: nothing more is written
    char Bytes[BufferSize];
} Output{0, false, {}};

// Writes all of Bytes; false, and nothing more written until DropPending,
// once a write fails or takes nothing.
bool WriteAll(const char *Bytes, std::size_t Length) {
    std::size_t Done = 0;
    while (!Output.WriteFailed && Done < Length) {
        const ssize_t Written = write(STDOUT_FILENO, Bytes + Done, Length - Done);
        if (Written > 0) {
            Done += static_cast<std::size_t>(Written);
        } else if (Written < 0 && errno == EINTR) {
            continue;
        } else if (Written < 0 && errno == EAGAIN) {  // a non-blocking stdout: wait until it takes more
            pollfd Waiting{STDOUT_FILENO, POLLOUT, 0};
            poll(&Waiting, 1, -1);
        } else {
            Output.WriteFailed = true;  // an error, or a write that took nothing
        }
    }
    return !Output.WriteFailed;
}

}  // namespace

void AppendOutput(const char *Bytes, std::size_t Length) {
    if (Length >= BufferSize) {
        if (WriteOutput()) WriteAll(Bytes, Length);
        return;
    }
    while (Length > 0) {
        if (Output.Pending == BufferSize && !WriteOutput()) return;
        const std::size_t Taken = std::min(Length, BufferSize - Output.Pending);
        CopyBytes(Output.Bytes + Output.Pending, Bytes, Taken);
        Output.Pending += Taken;
        Bytes += Taken;
        Length -= Taken;
    }
}

char *OutputRoom(std::size_t Length) {
    return Output.Pending + Length <= BufferSize ? Output.Bytes + Output.Pending : nullptr;
}

void CommitOutput(std::size_t Used) { Output.Pending += Used; }

bool WriteOutput() {
    const bool Written = WriteAll(Output.Bytes, Output.Pending);
    Output.Pending = 0;
    return Written;
}

bool OutputHeld() { return Output.Pending > 0 || Output.WriteFailed; }

bool OutputFailed() { return Output.WriteFailed; }

void DropPending() {
    Output.Pending = 0;
    Output.WriteFailed = false;
}

}  // namespace console
