// The product and rounding of extended-precision reals, in integer arithmetic, as the x87 forms them.
#include "extended_real.h"

#include <bit>

namespace {

// A product of two 64-bit mantissas, exact: High × 2^64 + Low.
struct Wide {
    std::uint64_t High;
    std::uint64_t Low;
};

// One multiplication where the compiler has a 128-bit type; else in 32-bit
// halves (32-bit targets have none).
Wide Multiply(std::uint64_t Left, std::uint64_t Right) {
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

// Whether a value whose bits below the cut are Dropped (of Width bits, 1 to
// 64) rounds up from Kept, to the nearest with ties to even.
bool RoundsUp(std::uint64_t Kept, std::uint64_t Dropped, int Width) {
    const std::uint64_t Halfway = std::uint64_t{1} << (Width - 1);
    return Dropped > Halfway || (Dropped == Halfway && (Kept & 1U) != 0);
}

std::uint64_t LowBits(std::uint64_t Value, int Width) {
    return Width == 64 ? Value : Value & ((std::uint64_t{1} << Width) - 1);
}

}  // namespace

ExtendedReal ExtendedProduct(ExtendedReal Left, ExtendedReal Right) {
    const Wide Product = Multiply(Left.Mantissa, Right.Mantissa);
    const int Exponent = Left.Exponent + Right.Exponent;
    if (Product.High == 0) return ExtendedReal{Product.Low, Exponent};
    // 1 to 64 bits beyond the 64 kept (countl_zero is an int in every
    // libstdc++, where bit_width was the argument's type before g++ 13).
    const int Cut = 64 - std::countl_zero(Product.High);
    std::uint64_t Kept = Cut == 64 ? Product.High : (Product.High << (64 - Cut)) | (Product.Low >> Cut);
    const std::uint64_t Dropped = LowBits(Product.Low, Cut);
    if (!RoundsUp(Kept, Dropped, Cut)) return ExtendedReal{Kept, Exponent + Cut};
    if (++Kept != 0) return ExtendedReal{Kept, Exponent + Cut};
    return ExtendedReal{std::uint64_t{1} << 63, Exponent + Cut + 1};  // rounded up to the next power of two
}

std::int32_t RoundToInteger(ExtendedReal Value) {
    if (Value.Exponent >= 0) return static_cast<std::int32_t>(Value.Mantissa << Value.Exponent);
    if (Value.Exponent < -64) return 0;  // below one half
    const int Fraction = -Value.Exponent;
    const std::uint64_t Whole = Fraction == 64 ? 0 : Value.Mantissa >> Fraction;
    const bool Up = RoundsUp(Whole, LowBits(Value.Mantissa, Fraction), Fraction);
    return static_cast<std::int32_t>(Whole + (Up ? 1 : 0));
}
