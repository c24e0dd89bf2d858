// The length read from bytes through the real plain line reader, with the
// exercise's logic on the fake console: the bytes come from a pipe or from a
// regular file, and what the reader left unread is read back.
#pragma once

#include <cstdint>
#include <string>

namespace line_source {

enum class Kind { Pipe, File };

// A pipe holds this much without a reader; longer inputs come from files only.
inline constexpr std::size_t PipeCapacity = 65536;

struct Result {
    int Status;  // 0, or the status the run ended with
    std::int16_t Count;
    std::string Unread;
};

// The echo goes to /dev/null meanwhile.
Result ReadLength(const std::string &Input, Kind From);

}  // namespace line_source
