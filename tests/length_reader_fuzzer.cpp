// Fuzzes the length reader with whole input lines. The expected result comes
// from tests/length_oracle.h, not from the reader's code; any difference
// aborts with the line and both results.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "array_io.h"
#include "fake_console.h"
#include "length_oracle.h"

namespace {

constexpr std::int16_t AnotherLineCount = 77;  // the length typed on the line after a blank one

[[noreturn]] void Mismatch(const std::string &Line, const char *What, long long Got, long long Wanted) {
    (void)std::fprintf(stderr, "line of %zu bytes:", Line.size());
    for (const char Character : Line) (void)std::fprintf(stderr, " %02X", static_cast<unsigned char>(Character));
    (void)std::fprintf(stderr, "\n%s: got %lld, expected %lld\n", What, Got, Wanted);
    std::abort();
}

void Check(const std::string &Line, const char *What, long long Got, long long Wanted) {
    if (Got != Wanted) Mismatch(Line, What, Got, Wanted);
}

void CheckFlag(const std::string &Line, const char *What, bool Got, bool Wanted) {
    Check(Line, What, Got ? 1 : 0, Wanted ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size > sizeof InputLine{}.Text) return 0;  // no line the console gives is longer
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the fuzzer's bytes, read as the line's chars
    const std::string Line(reinterpret_cast<const char *>(Data), Size);
    const oracle::LineResult Wanted = oracle::ForLine(Line);

    std::int32_t Value = 12345;
    bool Converted = !Wanted.Converted;
    const bool Scanned = ScanLengthLine(Line.data(), static_cast<int>(Line.size()), Value, Converted);
    CheckFlag(Line, "asks for another line", !Scanned, Wanted.AsksAgain);
    if (Scanned) {
        CheckFlag(Line, "converted", Converted, Wanted.Converted);
        Check(Line, "value", Value, Wanted.Value);
    }

    // The whole reading step, as the array filler does it.
    fake::Reset();
    fake::State.Lines = {Line, std::to_string(AnotherLineCount)};
    std::int16_t Count = -1;
    IntArray Values{};
    const std::optional<fake::Ended> End = fake::RunUntilEnd([&] { FillArray(Count, Values); });
    const int Status = End.has_value() ? End->Status : 0;
    Check(Line, "lines left", static_cast<long long>(fake::State.Lines.size()), Wanted.AsksAgain ? 0 : 1);
    Check(Line, "status", Status, Wanted.AsksAgain || Wanted.Converted ? 0 : InvalidNumericFormat);
    Check(Line, "count", Count, Wanted.AsksAgain ? AnotherLineCount : oracle::CountFor(Wanted.Value));
    return 0;
}
