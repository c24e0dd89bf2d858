// What reading the length must give, worked out from the rules alone: a
// blank is any byte of code 32 or less; the number is the first run of at
// most 32 non-blank bytes after the blanks; it is a decimal within signed 32
// bits or "$" and hexadecimal digits within 32 bits, either with a sign; the
// count is its low 16 bits, at most 100. Lines from a pipe or file end at LF
// (a CR just before it belongs to the end), a last line needs no LF, and
// every control in them is a blank, DEL (127) too, and in UTF-8 (where the
// tests read them) the C1 controls, C2 80 to C2 9F; the end of input before
// any number is an invalid number.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace oracle {

inline std::string BlankCodes() {
    std::string Codes;
    for (int Code = 0; Code <= 32; ++Code) Codes += static_cast<char>(Code);
    return Codes;
}

struct LineResult {
    bool AsksAgain = false;  // nothing but blanks: the next line is read
    bool Converted = false;
    std::int32_t Value = 0;
};

inline LineResult FromDecimal(const std::string &Run) {
    errno = 0;
    const long long Value = std::strtoll(Run.c_str(), nullptr, 10);
    if (errno == ERANGE || Value < INT32_MIN || Value > INT32_MAX) return {};
    return {false, true, static_cast<std::int32_t>(Value)};
}

inline LineResult FromHexadecimal(const std::string &Run) {
    const bool Negative = Run[0] == '-';
    const std::string Digits = Run.substr(Run.find('$') + 1);
    errno = 0;
    const unsigned long long Magnitude = std::strtoull(Digits.c_str(), nullptr, 16);
    if (errno == ERANGE || Magnitude > 0xFFFFFFFFULL) return {};
    auto Pattern = static_cast<std::uint32_t>(Magnitude);
    if (Negative) Pattern = 0U - Pattern;
    return {false, true, static_cast<std::int32_t>(Pattern)};
}

// One whole line, without its line end.
inline LineResult ForLine(const std::string &Line) {
    static const std::string Blank = BlankCodes();
    const std::size_t Start = Line.find_first_not_of(Blank);
    if (Start == std::string::npos) return {true, false, 0};
    const std::size_t End = Line.find_first_of(Blank, Start);
    const std::string Run = Line.substr(Start, std::min<std::size_t>(End - Start, 32));
    static const std::regex Decimal("[+-]?[0-9]+");
    static const std::regex Hexadecimal("[+-]?\\$[0-9A-Fa-f]+");
    if (std::regex_match(Run, Decimal)) return FromDecimal(Run);
    if (std::regex_match(Run, Hexadecimal)) return FromHexadecimal(Run);
    return {};
}

// The count for a value: its low 16 bits as a signed number, at most 100.
inline std::int16_t CountFor(std::int32_t Value) {
    const auto LowWord = static_cast<std::int16_t>(static_cast<std::uint32_t>(Value) & 0xFFFFU);
    return LowWord > 100 ? std::int16_t{100} : LowWord;
}

struct InputResult {
    int Status = 0;  // 0, or 106
    std::int16_t Count = 0;
    std::size_t Used = 0;  // bytes of the input read, through the line end of the last line used
};

// The whole input as a pipe or a file gives it.
inline InputResult ForInput(const std::string &Input) {
    std::size_t Start = 0;
    while (Start < Input.size()) {
        const std::size_t Feed = Input.find('\n', Start);
        const std::size_t End = Feed == std::string::npos ? Input.size() : Feed;
        std::string Line = Input.substr(Start, End - Start);
        if (Feed != std::string::npos && !Line.empty() && Line.back() == '\r') Line.pop_back();
        std::ranges::replace(Line, '\x7f', ' ');
        for (std::size_t At = 0; At + 1 < Line.size(); ++At) {
            const auto Next = static_cast<unsigned char>(Line[At + 1]);
            if (Line[At] == '\xc2' && Next >= 0x80 && Next <= 0x9f) Line.replace(At, 2, "  ");
        }
        Start = Feed == std::string::npos ? Input.size() : Feed + 1;
        const LineResult Result = ForLine(Line);
        if (Result.AsksAgain) continue;
        return {Result.Converted ? 0 : 106, CountFor(Result.Value), Start};
    }
    return {106, 0, Input.size()};
}

}  // namespace oracle
