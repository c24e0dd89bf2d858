// The output buffer and the writes that empty it.
#include "console/output_buffer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace console {

namespace output_detail {
OutputState Output{0, false, {}};
}  // namespace output_detail

namespace {

using output_detail::BufferSize;
using output_detail::Output;

// The rest of WriteAll, after a first write that did not take it all
// (Written its result): a write interrupted, refused for now or short is
// tried again; an error, or a write that took nothing, fails.
[[gnu::noinline]] bool FinishWriting(const char *Bytes, std::size_t Length, ssize_t Written) {
    std::size_t Done = 0;
    for (;;) {
        if (Written > 0) {
            Done += static_cast<std::size_t>(Written);
            if (Done == Length) return true;
        } else if (Written < 0 && errno == EAGAIN) {  // a non-blocking stdout: wait until it takes more
            pollfd Waiting{STDOUT_FILENO, POLLOUT, 0};
            poll(&Waiting, 1, -1);
        } else if (Written == 0 || errno != EINTR) {
            Output.WriteFailed = true;
            return false;
        }
        Written = write(STDOUT_FILENO, Bytes + Done, Length - Done);
    }
}

// Writes all of Bytes; false, and nothing more written until DropOutputAndFailure,
// once a write fails or takes nothing. Most writes take all at once, so the
// first is tried here and the loop is for what is left.
bool WriteAll(const char *Bytes, std::size_t Length) {
    if (Output.WriteFailed) return false;
    if (Length == 0) return true;
    const ssize_t Written = write(STDOUT_FILENO, Bytes, Length);
    return Written == static_cast<ssize_t>(Length) || FinishWriting(Bytes, Length, Written);
}

}  // namespace

void AppendThroughWrites(const char *Bytes, std::size_t Length) {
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

bool WriteOutput() {
    const bool Written = WriteAll(Output.Bytes, Output.Pending);
    Output.Pending = 0;
    return Written;
}

bool OutputFailed() { return Output.WriteFailed; }

void DropOutputAndFailure() {
    Output.Pending = 0;
    Output.WriteFailed = false;
}

}  // namespace console
