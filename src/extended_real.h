// Reals in extended precision, as the x87 holds them: a 64-bit mantissa on
// every architecture, whatever long double is there (64 bits on x86, 53 on
// armhf, 106 or 113 elsewhere), so that every build gives the same elements;
// their product and rounding in integer arithmetic.
#pragma once

#include <bit>
#include <cstdint>

// Mantissa × 2^Exponent; the mantissa need not be normalised.
struct ExtendedReal {
    std::uint64_t Mantissa;
    int Exponent;
};

// A generator's output as a real in [0, 1): Bits × 2^-64, exact, never 1.
constexpr ExtendedReal UnitReal(std::uint64_t Bits) { return ExtendedReal{Bits, -64}; }

// In the header, so that a product with a constant (the scale factor) is
// formed where it is used.
namespace extended_real_detail {

// A product of two 64-bit mantissas, exact: High × 2^64 + Low.
struct Wide {
    std::uint64_t High;
    std::uint64_t Low;
};

// One multiplication where the compiler has a 128-bit type; else in 32-bit
// halves (32-bit targets have none).
constexpr Wide Multiply(std::uint64_t Left, std::uint64_t Right) {
#ifdef __SIZEOF_INT128__
    __extension__ using Unsigned128 = unsigned __int128;  // GCC's and clang's own type, so not pedantic
    const Unsigned128 Product = static_cast<Unsigned128>(Left) * Right;
    return Wide{static_cast<std::uint64_t>(Product >> 64U), static_cast<std::uint64_t>(Product)};
#else
    constexpr std::uint64_t Half = 0xFFFFFFFFU;
    const std::uint64_t LowLow = (Left & Half) * (Right & Half);
    const std::uint64_t LowHigh = (Left & Half) * (Right >> 32);
    const std::uint64_t HighLow = (Left >> 32) * (Right & Half);
    const std::uint64_t HighHigh = (Left >> 32) * (Right >> 32);
    const std::uint64_t Middle = (LowLow >> 32) + (LowHigh & Half) + (HighLow & Half);  // below 2^34
    return Wide{HighHigh + (LowHigh >> 32) + (HighLow >> 32) + (Middle >> 32), (Middle << 32) | (LowLow & Half)};
#endif
}

// Whether a value rounds up, to the nearest with ties to even, from the
// kept part to its next: Dropped holds the bits below the cut, aligned to
// its top (so one half is 2^63). Past one half, or at one half with an odd
// kept part, the or with the kept part's low bit is above 2^63.
constexpr bool RoundsUp(std::uint64_t Kept, std::uint64_t Dropped) {
    constexpr std::uint64_t OneHalf = std::uint64_t{1} << 63;
    return (Dropped | (Kept & 1U)) > OneHalf;
}

}  // namespace extended_real_detail

// The product as the x87 forms it: exact, then rounded to 64 significant
// bits, ties to even.
constexpr ExtendedReal ExtendedProduct(ExtendedReal Left, ExtendedReal Right) {
    using namespace extended_real_detail;
    const Wide Product = Multiply(Left.Mantissa, Right.Mantissa);
    const int Exponent = Left.Exponent + Right.Exponent;
    if (Product.High == 0) return ExtendedReal{Product.Low, Exponent};
    // The 64 bits from the top one kept; Shift (0 to 63) of the low word's
    // bits join them, the rest are dropped. Two shifts where one would
    // shift by 64, which C++ leaves undefined.
    const int Shift = std::countl_zero(Product.High);  // an int in every libstdc++, unlike bit_width before g++ 13
    std::uint64_t Kept = (Product.High << Shift) | ((Product.Low >> 1U) >> (63 - Shift));
    const int Scaled = Exponent + 64 - Shift;
    if (!RoundsUp(Kept, Product.Low << Shift)) return ExtendedReal{Kept, Scaled};
    if (++Kept != 0) return ExtendedReal{Kept, Scaled};
    return ExtendedReal{std::uint64_t{1} << 63, Scaled + 1};  // rounded up to the next power of two
}

// The nearest integer, ties to the even one, for reals from 0 below 2^31.
constexpr std::int32_t RoundToInteger(ExtendedReal Value) {
    using namespace extended_real_detail;
    if (Value.Exponent >= 0) return static_cast<std::int32_t>(Value.Mantissa << Value.Exponent);
    if (Value.Exponent < -64) return 0;    // below one half
    const int Fraction = -Value.Exponent;  // 1 to 64 bits
    const std::uint64_t Whole = (Value.Mantissa >> 1U) >> (Fraction - 1);
    const std::uint64_t Dropped = Value.Mantissa << (64 - Fraction);
    return static_cast<std::int32_t>(Whole + (RoundsUp(Whole, Dropped) ? 1 : 0));
}
