// Reals in extended precision, as the x87 holds them: a 64-bit mantissa on
// every architecture, whatever long double is there (64 bits on x86, 53 on
// armhf, 106 or 113 elsewhere), so that every build gives the same elements.
#pragma once

#include <cstdint>

// Mantissa × 2^Exponent; the mantissa need not be normalised.
struct ExtendedReal {
    std::uint64_t Mantissa;
    int Exponent;
};

namespace console {

// An engine output as a real in [0, 1): Bits × 2^-64, exact, never 1.
constexpr ExtendedReal UnitReal(std::uint64_t Bits) { return ExtendedReal{Bits, -64}; }

}  // namespace console

// The product as the x87 forms it: exact, then rounded to 64 significant
// bits, ties to even.
ExtendedReal ExtendedProduct(ExtendedReal Left, ExtendedReal Right);

// The nearest integer, ties to the even one, for reals from 0 below 2^31.
std::int32_t RoundToInteger(ExtendedReal Value);
