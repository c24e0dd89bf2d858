// The length read from bytes through the real plain line reader, with the
// exercise's logic on the fake console: the bytes come from a pipe, a stream
// socket or a regular file, and what the reader left unread is read back.
#pragma once

#include <cstdint>
#include <string>

namespace line_source {

enum class Kind {
    Pipe,            // written whole before the reader starts, and closed
    PipeInPieces,    // written by another thread in pieces of random sizes, with pauses
    SocketInPieces,  // a stream socket, written the same way
    File,
    Terminal,           // a terminal in canonical mode, typed into in pieces, then Ctrl-D
    DatagramsInPieces,  // a datagram socket, a piece a message, then a message of no bytes for the end
    PacketsInPieces,    // a seqpacket socket, a piece a message
};
inline constexpr Kind AllKinds[] = {Kind::Pipe,     Kind::PipeInPieces,      Kind::SocketInPieces, Kind::File,
                                    Kind::Terminal, Kind::DatagramsInPieces, Kind::PacketsInPieces};
const char *KindName(Kind From);

// A pipe holds this much without a reader; longer inputs come from files only.
inline constexpr std::size_t PipeCapacity = 65536;
// Whether Input can come From there: a terminal's line discipline holds
// lines of up to 4095 bytes (4000 here, to be safe), and takes Ctrl-D for
// the end.
bool Fits(const std::string &Input, Kind From);

struct Result {
    int Status;  // 0, or the status the run ended with
    std::int16_t Count;
    std::string Unread;
};

// The echo goes to /dev/null meanwhile. Seed chooses the pieces.
Result ReadLength(const std::string &Input, Kind From, std::uint64_t Seed = 0);

// Where a later reader finds the input going on once the first Used bytes
// were used: there, from a stream; from a source of messages, at the end of
// the message that holds the last byte used, as a message is read whole.
std::size_t UnreadFrom(const std::string &Input, Kind From, std::uint64_t Seed, std::size_t Used);

}  // namespace line_source
