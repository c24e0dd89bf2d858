#include "array_io.h"

#include <algorithm>

#include "console.h"

namespace {

constexpr const char *LengthPrompt = "Введите длину массива X:= ";
constexpr ExtendedReal ScaleFactor{100, 0};
constexpr std::int32_t ElementOffset = 50;
constexpr int ElementWidth = 5;
constexpr int MaxRunLength = 32;

int HexDigitValue(char Character) {
    if (Character >= '0' && Character <= '9') return Character - '0';
    if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
    if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
    return -1;
}

// A decimal digit is a hexadecimal one below ten.
int DigitValue(char Character, bool Hexadecimal) {
    const int Value = HexDigitValue(Character);
    return Hexadecimal || Value < 10 ? Value : -1;
}

// The largest magnitude a run may have: 32 bits for a hexadecimal pattern,
// else what a signed 32-bit value of its sign holds.
std::uint64_t MagnitudeLimit(bool Hexadecimal, bool Negative) {
    if (Hexadecimal) return 0xFFFFFFFFULL;
    return Negative ? 0x80000000ULL : 0x7FFFFFFFULL;
}

// Reads lines until one holds a number: the value, or status 106 and 0.
std::int32_t ReadLength() {
    InputLine Line{};
    std::int32_t Value = 0;
    bool Converted = false;
    for (;;) {
        if (!ReadInputLine(Line)) {
            SetInOutStatus(InvalidNumericFormat);  // end of input before any number
            return 0;
        }
        if (ScanLengthLine(Line.Text, Line.Length, Value, Converted)) break;
    }
    if (!Converted) SetInOutStatus(InvalidNumericFormat);
    return Value;
}

}  // namespace

bool ConvertNumber(const char *Run, int Length, std::int32_t &Value) {
    Value = 0;
    int Position = 0;
    bool Negative = false;
    if (Position < Length && (Run[Position] == '+' || Run[Position] == '-')) {
        Negative = Run[Position] == '-';
        ++Position;
    }
    const bool Hexadecimal = Position < Length && Run[Position] == '$';
    if (Hexadecimal) ++Position;
    if (Position == Length) return false;

    // Magnitudes are bounded before they can grow past 33 bits.
    const std::uint64_t Limit = MagnitudeLimit(Hexadecimal, Negative);
    std::uint64_t Magnitude = 0;
    for (; Position < Length; ++Position) {
        const int Digit = DigitValue(Run[Position], Hexadecimal);
        if (Digit < 0) return false;
        Magnitude = Magnitude * (Hexadecimal ? 16 : 10) + static_cast<std::uint64_t>(Digit);
        if (Magnitude > Limit) return false;
    }
    // A hexadecimal pattern is a signed 32-bit value; "-" negates it modulo 2^32.
    auto Pattern = static_cast<std::uint32_t>(Magnitude);
    if (Negative) Pattern = 0U - Pattern;
    Value = static_cast<std::int32_t>(Pattern);
    return true;
}

bool ScanLengthLine(const char *Line, int Length, std::int32_t &Value, bool &Converted) {
    int Start = 0;
    while (Start < Length && IsBlankCode(Line[Start])) ++Start;
    if (Start == Length) return false;
    int End = Start;
    while (End < Length && End - Start < MaxRunLength && !IsBlankCode(Line[End])) ++End;
    Converted = ConvertNumber(Line + Start, End - Start, Value);
    if (!Converted) Value = 0;
    return true;
}

std::int16_t ElementFromReal(ExtendedReal R) {
    return static_cast<std::int16_t>(RoundToInteger(ExtendedProduct(R, ScaleFactor)) - ElementOffset);
}

void FillArray(std::int16_t &Count, IntArray &Values) {
    ClearScreen();  // again after the driver's: the array module starts on a clear screen of its own
    SeedFromTimeOfDay();
    WriteText(LengthPrompt);
    CheckInOut(Sites::Prompt);
    // The low 16 bits are the count; above the capacity it is limited to it.
    Count = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(ReadLength()) & 0xFFFFU));
    CheckInOut(Sites::Length);
    Count = std::min(Count, ArrayCapacity);

    // The count is read once, before the loop: passed by reference, it could
    // be an element of the array the loop writes.
    const std::int16_t Bound = Count;
    for (std::int16_t i = 1; i <= Bound; ++i) Values[i - 1] = ElementFromReal(RandomReal());
}

void PrintArray(const std::int16_t &Count, const IntArray &Values) {
    // Read once, as in FillArray: the same loop bound whatever the count aliases.
    const std::int16_t Bound = Count;
    for (std::int16_t i = 1; i <= Bound; ++i) {
        WriteNumber(Values[i - 1], ElementWidth);
        CheckInOut(Sites::Element);
    }
}
