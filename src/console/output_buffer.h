// The output's one buffer, written to stdout in as few writes as it can,
// and the failure that stops all writing once a write has failed.
#pragma once

#include <cstddef>
#include <cstring>

namespace console {

// The few bytes of a field, a character or a line break are copied by hand:
// a call to memcpy would cost more than the copy.
inline void CopyBytes(char *Into, const char *From, std::size_t Length) {
    constexpr std::size_t SmallCopy = 16;
    if (Length > SmallCopy) {
        std::memcpy(Into, From, Length);
        return;
    }
    for (std::size_t i = 0; i < Length; ++i) Into[i] = From[i];
}

namespace output_detail {

inline constexpr std::size_t BufferSize = 4096;

// Seen here only so that a field formed in place costs no call.
struct OutputState {
    std::size_t Pending;
    bool WriteFailed;  // kept until DropOutputAndFailure: nothing more is written
    char Bytes[BufferSize];
};
extern OutputState Output;

}  // namespace output_detail

// Room for Length bytes to be formed in place at the buffer's end, or null
// where the buffer lacks it; CommitOutput keeps the first Used of them.
inline char *OutputRoom(std::size_t Length) {
    using output_detail::Output;
    return Output.Pending + Length <= output_detail::BufferSize ? Output.Bytes + Output.Pending : nullptr;
}
inline void CommitOutput(std::size_t Used) { output_detail::Output.Pending += Used; }

// AppendOutput where the bytes do not fit in the room left.
void AppendThroughWrites(const char *Bytes, std::size_t Length);

// Adds bytes to what is buffered; a block at least as long as the buffer
// goes out as it is, after what the buffer holds, rather than copied
// through it. What fits is copied here, with no call.
inline void AppendOutput(const char *Bytes, std::size_t Length) {
    using output_detail::Output;
    if (Length < output_detail::BufferSize - Output.Pending) {
        CopyBytes(Output.Bytes + Output.Pending, Bytes, Length);
        Output.Pending += Length;
        return;
    }
    AppendThroughWrites(Bytes, Length);
}

// Writes what is buffered. False once a write has failed or taken nothing;
// from then on nothing more is written, until DropOutputAndFailure.
bool WriteOutput();
// Whether a write has failed since the last DropOutputAndFailure.
bool OutputFailed();
// Forgets what is buffered and a failure, so that a report can be tried.
void DropOutputAndFailure();

}  // namespace console
