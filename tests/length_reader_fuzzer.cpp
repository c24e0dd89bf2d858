// Fuzzes the length reader with whole input lines. The expected result comes
// from the C library's own conversions and a regular expression, not from the
// reader's code; any difference aborts with the line and both results.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "array_io.h"
#include "fake_console.h"

namespace {

constexpr std::size_t RunLimit = 32;
constexpr std::int16_t AnotherLineCount = 77;  // the length typed on the line after a blank one

struct Expected {
    bool AsksAgain = false;
    bool Converted = false;
    std::int32_t Value = 0;
};

bool IsBlank(char Character) { return static_cast<unsigned char>(Character) <= 32; }

Expected FromDecimal(const std::string &Run) {
    errno = 0;
    const long long Value = std::strtoll(Run.c_str(), nullptr, 10);
    if (errno == ERANGE || Value < INT32_MIN || Value > INT32_MAX) return {};
    return {false, true, static_cast<std::int32_t>(Value)};
}

Expected FromHexadecimal(const std::string &Run) {
    const bool Negative = Run[0] == '-';
    const std::string Digits = Run.substr(Run.find('$') + 1);
    errno = 0;
    const unsigned long long Magnitude = std::strtoull(Digits.c_str(), nullptr, 16);
    if (errno == ERANGE || Magnitude > 0xFFFFFFFFULL) return {};
    auto Pattern = static_cast<std::uint32_t>(Magnitude);
    if (Negative) Pattern = 0U - Pattern;
    return {false, true, static_cast<std::int32_t>(Pattern)};
}

Expected ExpectedFor(const std::string &Line) {
    std::size_t Start = 0;
    while (Start < Line.size() && IsBlank(Line[Start])) ++Start;
    if (Start == Line.size()) return {true, false, 0};
    std::string Run;
    for (std::size_t i = Start; i < Line.size() && Run.size() < RunLimit && !IsBlank(Line[i]); ++i) Run += Line[i];

    static const std::regex Decimal("[+-]?[0-9]+");
    static const std::regex Hexadecimal("[+-]?\\$[0-9A-Fa-f]+");
    if (std::regex_match(Run, Decimal)) return FromDecimal(Run);
    if (std::regex_match(Run, Hexadecimal)) return FromHexadecimal(Run);
    return {};
}

// The count is the value's low 16 bits, limited to the array's capacity.
std::int16_t CountFor(std::int32_t Value) {
    const auto LowWord = static_cast<std::int16_t>(static_cast<std::uint32_t>(Value) & 0xFFFFU);
    return LowWord > ArrayCapacity ? static_cast<std::int16_t>(ArrayCapacity) : LowWord;
}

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
    if (Size > sizeof KeyboardLine{}.Text) return 0;  // no line the console gives is longer
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the fuzzer's bytes, read as the line's chars
    const std::string Line(reinterpret_cast<const char *>(Data), Size);
    const Expected Wanted = ExpectedFor(Line);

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
    int Status = 0;
    try {
        FillArray(Count, Values);
    } catch (const fake::Ended &End) {
        Status = End.Status;
    }
    Check(Line, "lines left", static_cast<long long>(fake::State.Lines.size()), Wanted.AsksAgain ? 0 : 1);
    Check(Line, "status", Status, Wanted.AsksAgain || Wanted.Converted ? 0 : InvalidNumericFormat);
    Check(Line, "count", Count, Wanted.AsksAgain ? AnotherLineCount : CountFor(Wanted.Value));
    return 0;
}
