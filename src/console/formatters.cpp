// A number in its field, and the run-time error report, formed in place.
#include "console/formatters.h"

#include <algorithm>
#include <cstring>

namespace console {

int FormatNumber(long Value, int Width, char *Field) {
    const bool Negative = Value < 0;
    unsigned long Magnitude = Negative ? 0UL - static_cast<unsigned long>(Value) : static_cast<unsigned long>(Value);
    int Count = Negative ? 2 : 1;
    for (unsigned long Rest = Magnitude / 10; Rest != 0; Rest /= 10) ++Count;
    const int Length = std::max(std::min(Width, MaxFieldWidth), Count);
    // Blanks first: a field of up to 8 in one store (Field has room for
    // more than the field), then the digits and the sign from the right.
    if (Length <= 8) {
        std::memset(Field, ' ', 8);
    } else {
        std::memset(Field, ' ', static_cast<std::size_t>(Length));
    }
    int At = Length;
    do {
        Field[--At] = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude != 0);
    if (Negative) Field[--At] = '-';
    return Length;
}

int FormatRuntimeError(int Code, IoSite Site, char (&Report)[RuntimeErrorReportSize]) {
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
