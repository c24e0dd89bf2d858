// A number in its field, and the run-time error report, formed in place.
#include "console/formatters.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace console {

namespace {

// "00" to "99", so that the digits come two a division.
struct DigitPairTable {
    char Digits[200];
};

constexpr DigitPairTable MakeDigitPairs() {
    DigitPairTable Table{};
    for (std::size_t Pair = 0; Pair < 100; ++Pair) {
        Table.Digits[2 * Pair] = static_cast<char>('0' + Pair / 10);
        Table.Digits[2 * Pair + 1] = static_cast<char>('0' + Pair % 10);
    }
    return Table;
}

constexpr DigitPairTable DigitPairs = MakeDigitPairs();

}  // namespace

int FormatNumber(long Value, int Width, char *Field) {
    const bool Negative = Value < 0;
    unsigned long Magnitude = Negative ? 0UL - static_cast<unsigned long>(Value) : static_cast<unsigned long>(Value);
    // The digits counted against powers of ten, with no division (a
    // field's numbers have a digit or two), up to the largest a long holds.
    int Count = Negative ? 2 : 1;
    for (unsigned long Power = 10; Magnitude >= Power; Power *= 10) {
        ++Count;
        if (Power > ULONG_MAX / 10) break;
    }
    const int Length = std::max(std::min(Width, MaxFieldWidth), Count);
    // Blanks first: a field of up to 8 in one store (Field has room for
    // more than the field), then the digits and the sign from the right.
    if (Length <= 8) {
        std::memset(Field, ' ', 8);
    } else {
        std::memset(Field, ' ', static_cast<std::size_t>(Length));
    }
    char *At = Field + Length;
    while (Magnitude >= 100) {
        const unsigned long Pair = Magnitude % 100;
        Magnitude /= 100;
        At -= 2;
        std::memcpy(At, DigitPairs.Digits + 2 * Pair, 2);
    }
    if (Magnitude >= 10) {
        At -= 2;
        std::memcpy(At, DigitPairs.Digits + 2 * Magnitude, 2);
    } else {
        *--At = static_cast<char>('0' + Magnitude);
    }
    if (Negative) *--At = '-';
    return Length;
}

int FormatRuntimeError(int Code, InOutSite Site, char (&Report)[RuntimeErrorReportSize]) {
    static const char Hex[] = "0123456789ABCDEF";
    int Length = 0;
    const auto Put = [&](const char *Text) {
        while (*Text != '\0') Report[Length++] = *Text++;
    };
    const auto PutHexWord = [&](unsigned Word) {
        for (int Shift = 12; Shift >= 0; Shift -= 4) Report[Length++] = Hex[(Word >> Shift) & 0xFU];
    };
    Put("Runtime error ");
    Report[Length++] = static_cast<char>('0' + Code / 100 % 10);
    Report[Length++] = static_cast<char>('0' + Code / 10 % 10);
    Report[Length++] = static_cast<char>('0' + Code % 10);
    Put(" at ");
    PutHexWord(Site.Module);
    Report[Length++] = ':';
    PutHexWord(Site.Check);
    Report[Length++] = '.';
    Report[Length] = '\0';
    return Length;
}

}  // namespace console
