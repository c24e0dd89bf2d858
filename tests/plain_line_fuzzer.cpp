// Fuzzes the real plain line reader with bytes as a pipe or a file gives
// them, through the length reader to the count, the status and what is left
// unread; the expected result comes from tests/length_oracle.h. Any
// difference aborts with the input and both results.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "length_oracle.h"
#include "line_source.h"

namespace {

[[noreturn]] void Mismatch(const std::string &Input, const char *What, const std::string &Got,
                           const std::string &Wanted) {
    (void)std::fprintf(stderr, "input of %zu bytes:", Input.size());
    for (const char Character : Input) (void)std::fprintf(stderr, " %02X", static_cast<unsigned char>(Character));
    (void)std::fprintf(stderr, "\n%s: got %s, expected %s\n", What, Got.c_str(), Wanted.c_str());
    std::abort();
}

void Check(const std::string &Input, const char *What, const std::string &Got, const std::string &Wanted) {
    if (Got != Wanted) Mismatch(Input, What, Got, Wanted);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int * /*Argc*/, char *** /*Argv*/) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the fuzzer's bytes, read as chars
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    const oracle::InputResult Wanted = oracle::ForInput(Input);
    // The pieces a pipe or socket delivers the input in follow from the input.
    const std::uint64_t Pieces = std::hash<std::string>{}(Input);
    for (const line_source::Kind From : line_source::AllKinds) {
        if (!line_source::Fits(Input, From)) continue;
        const line_source::Result Got = line_source::ReadLength(Input, From, Pieces);
        const char *Source = line_source::KindName(From);
        Check(Input, Source, "status " + std::to_string(Got.Status), "status " + std::to_string(Wanted.Status));
        Check(Input, Source, "count " + std::to_string(Got.Count), "count " + std::to_string(Wanted.Count));
        const std::size_t Rest = line_source::UnreadFrom(Input, From, Pieces, Wanted.Used);
        Check(Input, Source, "unread " + std::to_string(Got.Unread.size()) + " bytes",
              "unread " + std::to_string(Input.size() - Rest) + " bytes");
        Check(Input, Source, Got.Unread == Input.substr(Rest) ? "the rest unread" : "other bytes unread",
              "the rest unread");
    }
    return 0;
}
