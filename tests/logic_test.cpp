// The exercise's logic on a fake console: the length reader, filling,
// printing, selection, and where a failure ends the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "array_io.h"
#include "extended_real.h"
#include "fake_console.h"
#include "selection.h"

namespace {

bool operator==(InOutSite Left, InOutSite Right) { return Left.Module == Right.Module && Left.Check == Right.Check; }

// Runs Step and expects it to end the program with Status at the test Site.
void ExpectEnded(const std::function<void()> &Step, int Status, InOutSite Site) {
    const std::optional<fake::Ended> End = fake::RunUntilEnd(Step);
    ASSERT_TRUE(End.has_value()) << "the run went on";
    const fake::Ended &Ending = End.value();  // NOLINT(bugprone-unchecked-optional-access): asserted above
    EXPECT_EQ(Ending.Status, Status);
    EXPECT_TRUE(Ending.Site == Site) << "ended at " << Ending.Site.Module << ":" << Ending.Site.Check;
}

struct LengthCase {
    const char *Line;
    bool Converted;
    std::int32_t Value;
};

std::ostream &operator<<(std::ostream &Out, const LengthCase &Case) {
    return Out << testing::PrintToString(std::string(Case.Line));
}

class LengthReader : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthReader, ConvertsTheFirstRunOfTheLine) {
    const LengthCase &Case = GetParam();
    const std::string Line = Case.Line;
    std::int32_t Value = 12345;
    bool Converted = !Case.Converted;
    ASSERT_TRUE(ScanLengthLine(Line.data(), static_cast<int>(Line.size()), Value, Converted));
    EXPECT_EQ(Converted, Case.Converted);
    EXPECT_EQ(Value, Case.Value);
}

INSTANTIATE_TEST_SUITE_P(
    Logic, LengthReader,
    testing::Values(LengthCase{"7", true, 7}, LengthCase{"   \t 7", true, 7}, LengthCase{"7 and more", true, 7},
                    LengthCase{"+5", true, 5}, LengthCase{"-12", true, -12}, LengthCase{"0", true, 0},
                    LengthCase{"$A", true, 10}, LengthCase{"$a", true, 10}, LengthCase{"$FFFF", true, 65535},
                    LengthCase{"$FFFFFFFF", true, -1}, LengthCase{"$80000000", true, INT32_MIN},
                    LengthCase{"+$1f", true, 31}, LengthCase{"-$A", true, -10}, LengthCase{"-$FFFFFFFF", true, 1},
                    LengthCase{"-$80000000", true, INT32_MIN}, LengthCase{"2147483647", true, INT32_MAX},
                    LengthCase{"-2147483648", true, INT32_MIN}, LengthCase{"65541", true, 65541},
                    // A run is at most 32 characters; the rest of it is discarded with the line.
                    LengthCase{"+0000000000000000000000000000005xyz", true, 5},
                    LengthCase{"000000000000000000000000000000005", true, 0}, LengthCase{"2147483648", false, 0},
                    LengthCase{"-2147483649", false, 0}, LengthCase{"99999999999999999999999999999999", false, 0},
                    LengthCase{"$100000000", false, 0}, LengthCase{"12abc", false, 0}, LengthCase{"1.5", false, 0},
                    LengthCase{"abc", false, 0}, LengthCase{"+", false, 0}, LengthCase{"-", false, 0},
                    LengthCase{"$", false, 0}, LengthCase{"-$", false, 0}, LengthCase{"+-5", false, 0},
                    LengthCase{"--5", false, 0}, LengthCase{"5-", false, 0}, LengthCase{"$-5", false, 0},
                    LengthCase{"$G", false, 0}, LengthCase{"0x10", false, 0}, LengthCase{"5\x80", false, 0},
                    LengthCase{"\xd0\x96", false, 0},
                    // Hexadecimal digits are 0-9, a-f and A-F: the bytes just outside each range are not.
                    LengthCase{"$19", true, 25}, LengthCase{"$aF0", true, 2800}, LengthCase{"$`", false, 0},
                    LengthCase{"$g", false, 0}, LengthCase{"$@", false, 0}, LengthCase{"$/", false, 0},
                    LengthCase{"$:", false, 0}, LengthCase{"/", false, 0}, LengthCase{":", false, 0},
                    // A blank is a code of 32 or less: "!" (33) is none, and begins the run.
                    LengthCase{"!5", false, 0}, LengthCase{" \x01\x1f 5", true, 5}));

TEST(LengthReader, AsksForAnotherLineWhileOnlyBlanksAndControlsCame) {
    for (const std::string Line : {"", "   ", "\t\x01\x1f "}) {
        std::int32_t Value = 0;
        bool Converted = false;
        EXPECT_FALSE(ScanLengthLine(Line.data(), static_cast<int>(Line.size()), Value, Converted)) << Line;
    }
}

class Filling : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    IntArray Values{};
    std::int16_t Count = 0;
};

TEST_F(Filling, PromptsReadsAcrossEmptyLinesAndFills) {
    fake::State.Lines = {"", "   ", " 3 rest"};
    fake::State.Reals = {UnitReal(0), UnitReal(std::uint64_t{1} << 63), UnitReal(UINT64_MAX)};
    FillArray(Count, Values);
    EXPECT_EQ(fake::State.Output, "<clear>Введите длину массива X:= ");
    EXPECT_EQ(fake::State.TimesSeeded, 1);
    ASSERT_EQ(fake::State.Tests.size(), 2U);
    EXPECT_TRUE(fake::State.Tests[0] == Sites::Prompt);
    EXPECT_TRUE(fake::State.Tests[1] == Sites::Length);
    EXPECT_EQ(Count, 3);
    EXPECT_EQ(std::vector<int>(Values, Values + 4), (std::vector<int>{-50, 0, 50, 0}));
}

struct CountCase {
    const char *Line;
    std::int16_t Count;
};

std::ostream &operator<<(std::ostream &Out, const CountCase &Case) { return Out << '"' << Case.Line << '"'; }

class CountFromLength : public testing::TestWithParam<CountCase> {};

// The count is the low 16 bits of the value, limited to the capacity, and
// exactly that many generator values are used.
TEST_P(CountFromLength, KeepsTheLowWordWithinTheCapacity) {
    fake::Reset();
    fake::State.Lines = {GetParam().Line};
    IntArray Values{};
    std::int16_t Count = 0;
    FillArray(Count, Values);
    EXPECT_EQ(Count, GetParam().Count);
    EXPECT_EQ(fake::State.RealsTaken, std::max<int>(0, GetParam().Count));
}

INSTANTIATE_TEST_SUITE_P(Logic, CountFromLength,
                         testing::Values(CountCase{"0", 0}, CountCase{"-1", -1}, CountCase{"1", 1},
                                         CountCase{"100", 100}, CountCase{"101", 100}, CountCase{"32767", 100},
                                         CountCase{"32768", -32768}, CountCase{"65535", -1}, CountCase{"65536", 0},
                                         CountCase{"65541", 5}, CountCase{"$FFFF", -1}, CountCase{"$FFFFFFFF", -1},
                                         CountCase{"-2147483648", 0}, CountCase{"2147483647", -1}));

TEST_F(Filling, InvalidLengthEndsAtTheLengthTestWithNothingFilled) {
    fake::State.Lines = {"12abc"};
    Values[0] = 99;
    ExpectEnded([&] { FillArray(Count, Values); }, InvalidNumericFormat, Sites::Length);
    EXPECT_EQ(Values[0], 99);
    EXPECT_EQ(fake::State.RealsTaken, 0);
}

TEST_F(Filling, EndOfInputBeforeAnyNumberIsAnInvalidNumber) {
    fake::State.Lines = {"", "  "};
    ExpectEnded([&] { FillArray(Count, Values); }, InvalidNumericFormat, Sites::Length);
}

TEST_F(Filling, AFailedPromptEndsAtThePromptTest) {
    fake::State.FailingWrite = 1;  // the clear is write 0
    fake::State.Lines = {"5"};
    ExpectEnded([&] { FillArray(Count, Values); }, ConsoleWriteError, Sites::Prompt);
    EXPECT_EQ(fake::State.Lines.size(), 1U) << "the keyboard was read after the failure";
}

// The element for an engine output, as x87's extended precision gives it on
// amd64: the product rounded to 64 bits, then to an integer, each with ties
// to even. Next to a rounding edge a wider product (106 or 113 bits, as long
// double is on arm64, s390x and ppc64el) or a narrower one (53 bits, armhf)
// gives a neighbour; every build must give these.
struct ElementCase {
    std::uint64_t Bits;
    int Element;
};

std::ostream &operator<<(std::ostream &Out, const ElementCase &Case) {
    return Out << "0x" << std::hex << Case.Bits << std::dec;
}

class ElementRounding : public testing::TestWithParam<ElementCase> {};

TEST_P(ElementRounding, IsTheProductRoundedAsX87RoundsIt) {
    EXPECT_EQ(ElementFromReal(UnitReal(GetParam().Bits)), GetParam().Element);
}

// clang-format off: one input and its element to a pair
INSTANTIATE_TEST_SUITE_P(
    Logic, ElementRounding,
    testing::Values(
        ElementCase{0, -50}, ElementCase{UINT64_MAX, 50}, ElementCase{std::uint64_t{1} << 63, 0},
        ElementCase{std::uint64_t{1} << 61, -38},
        ElementCase{std::uint64_t{3} << 61, -12},  // 12.5 and 37.5: ties to even
        ElementCase{std::uint64_t{5} << 61, 12}, ElementCase{std::uint64_t{7} << 61, 38},
        ElementCase{0x0147ae147ae147aeULL, -50}, ElementCase{0x0147ae147ae147afULL, -49},  // either side of 0.5
        ElementCase{0x2f5c28f5c28f5c29ULL, -32}, ElementCase{0x31eb851eb851eb85ULL, -30},  // where the product's
        ElementCase{0x3eb851eb851eb852ULL, -26}, ElementCase{0x6ccccccccccccccdULL, -8},   // rounding to 64 bits
        ElementCase{0x83d70a3d70a3d70aULL, 2}, ElementCase{0x9333333333333333ULL, 8},      // decides the element
        ElementCase{0xa7ae147ae147ae14ULL, 16}, ElementCase{0xaa3d70a3d70a3d71ULL, 16},
        ElementCase{0xc666666666666666ULL, 28}, ElementCase{0xd851eb851eb851ecULL, 34},
        ElementCase{0xeccccccccccccccdULL, 42}, ElementCase{0xf999999999999999ULL, 48},
        ElementCase{0xfc28f5c28f5c28f6ULL, 48}));
// clang-format on

// Where long double is x87's own (amd64, i386), the product it forms is the
// one to give: engine outputs next to every rounding edge and at random.
TEST(ElementRounding, IsWhatX87GivesNextToEveryEdgeAndAtRandom) {
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        GTEST_SKIP() << "long double is not x87's extended precision here";
    } else {
        std::vector<std::uint64_t> Inputs;
        for (int Element = 0; Element < 100; ++Element) {
            // The engine output nearest to (Element + 0.5) / 100, and its neighbours.
            const auto Edge = static_cast<std::uint64_t>(std::ldexp((Element + 0.5L) / 100.0L, 64));
            for (std::uint64_t Near = Edge - 8; Near != Edge + 8; ++Near) Inputs.push_back(Near);
        }
        std::mt19937_64 Random(20261223);  // NOLINT(cert-msc32-c,cert-msc51-cpp,bugprone-random-generator-seed): the
                                           // same inputs on every run
        for (int Draw = 0; Draw < 1'000'000; ++Draw) Inputs.push_back(Random());
        for (const std::uint64_t Bits : Inputs) {
            const long double Real = static_cast<long double>(Bits) * 0x1p-64L;
            ASSERT_EQ(ElementFromReal(UnitReal(Bits)), std::lrintl(Real * 100.0L) - 50) << "0x" << std::hex << Bits;
        }
    }
}

// The product and the rounding on their own, against the x87's, at random:
// mantissas of every width (so products of one word and of two), exponents
// from far below one to above it, products rounded up to the next power of
// two, and every rounding edge an integer has.
TEST(ExtendedArithmetic, IsWhatX87GivesForAnyOperands) {
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        GTEST_SKIP() << "long double is not x87's extended precision here";
    } else {
        const std::uint64_t Seed = std::random_device{}();
        std::mt19937_64 Random(Seed);
        const auto Operand = [&] {
            const std::uint64_t Bits = Random() >> (Random() % 64);
            // All ones rounds up past the top bit when the other has one bit more.
            const std::uint64_t Mantissa = Random() % 8 == 0 ? UINT64_MAX >> (Random() % 3) : Bits;
            return ExtendedReal{Mantissa, static_cast<int>(Random() % 90) - 80};
        };
        const auto Value = [](ExtendedReal Real) {
            return std::ldexp(static_cast<long double>(Real.Mantissa), Real.Exponent);
        };
        for (int Draw = 0; Draw < 300'000; ++Draw) {
            const ExtendedReal Left = Operand();
            const ExtendedReal Right = Operand();
            const long double Product = Value(Left) * Value(Right);
            const ExtendedReal Formed = ExtendedProduct(Left, Right);
            ASSERT_EQ(Value(Formed), Product) << "seed " << Seed << ", draw " << Draw;
            ASSERT_LE(Formed.Mantissa >> 63, 1U);
            if (Product < 0x1p31L - 1) {  // rounds to an int32_t
                ASSERT_EQ(RoundToInteger(Formed), std::lrintl(Product)) << "seed " << Seed << ", draw " << Draw;
            }
        }
        // (2^k - 1)(2^k + 1) = 2^2k - 1, 64 ones and more: rounded up to a power of two.
        for (int Half = 33; Half < 64; ++Half) {
            const ExtendedReal Below{(std::uint64_t{1} << Half) - 1, -Half};
            const ExtendedReal Above{(std::uint64_t{1} << Half) + 1, -Half};
            const ExtendedReal Formed = ExtendedProduct(Below, Above);
            ASSERT_EQ(Value(Formed), Value(Below) * Value(Above)) << Half;
            ASSERT_EQ(Value(Formed), 1.0L) << Half;
        }
        // Each integer's halfway points and their neighbours, with the point
        // at every place in the mantissa; and reals below one half and above
        // one, where no bit is dropped.
        for (int Fraction = 1; Fraction <= 64; ++Fraction) {
            for (std::uint64_t Whole = 0; Whole < 4 && Whole <= UINT64_MAX >> (Fraction - 1) >> 1; ++Whole) {
                const std::uint64_t Half = (Whole << (Fraction - 1) << 1) | (std::uint64_t{1} << (Fraction - 1));
                for (const std::uint64_t Mantissa : {Half - 1, Half, Half + 1}) {
                    const ExtendedReal Real{Mantissa, -Fraction};
                    ASSERT_EQ(RoundToInteger(Real), std::lrintl(Value(Real))) << Mantissa << " x 2^-" << Fraction;
                }
            }
        }
        for (const ExtendedReal Real : {ExtendedReal{UINT64_MAX, -65}, ExtendedReal{3, 4}, ExtendedReal{0, 0}}) {
            EXPECT_EQ(RoundToInteger(Real), std::lrintl(Value(Real))) << Real.Mantissa << " x 2^" << Real.Exponent;
        }
    }
}

// Reals evenly spread over [0, 1) give every element from -50 to 50, the two
// ends half as often as each value between them.
TEST(ElementRounding, CoversTheRangeWithHalfWeightEnds) {
    constexpr int Steps = 1 << 16;
    std::vector<int> Seen(101, 0);
    for (int Step = 0; Step < Steps; ++Step) {
        const int Element = ElementFromReal(UnitReal(static_cast<std::uint64_t>(Step) << 48));
        ASSERT_GE(Element, -50);
        ASSERT_LE(Element, 50);
        const int Index = Element + 50;
        ++Seen[static_cast<std::size_t>(Index)];
    }
    const double Middle = Steps / 100.0;
    for (int Element = -49; Element <= 49; ++Element) {
        EXPECT_NEAR(Seen[static_cast<std::size_t>(Element + 50)], Middle, 1.0) << Element;
    }
    EXPECT_NEAR(Seen[0], Middle / 2, 1.0);
    EXPECT_NEAR(Seen[100], Middle / 2, 1.0);
}

TEST(Printing, WritesEachElementInAFieldOfFiveWithATestAfterEach) {
    fake::Reset();
    const IntArray Values{7, -50, 0, 123};
    const std::int16_t Count = 3;
    PrintArray(Count, Values);
    EXPECT_EQ(fake::State.Output, "[7/5][-50/5][0/5]");
    EXPECT_EQ(fake::State.Tests.size(), 3U);
    EXPECT_TRUE(fake::State.Tests[2] == (InOutSite{0x0001, 0x0003}));  // as the report names it
}

TEST(Printing, WritesNothingForAnEmptyOrNegativeCount) {
    const IntArray Values{1, 2, 3};
    for (const std::int16_t Count : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
        fake::Reset();
        PrintArray(Count, Values);
        EXPECT_EQ(fake::State.Output, "");
        EXPECT_TRUE(fake::State.Tests.empty());
    }
}

const std::string SelectionHeaders = "\n\nВывод массива A\nМассив А создан из элементов массива X кратных 7\n";

TEST(Selection, CopiesTheMultiplesOfSevenInOrderAndPrintsThem) {
    fake::Reset();
    A[3] = 77;  // overwritten by the fourth multiple
    A[6] = 77;  // past the six selected: kept
    const IntArray Values{14, 3, 14, 0, -49, 49, 50, -50, 1, -7};
    const std::int16_t Count = 10;
    BuildArrayA(Count, Values);
    EXPECT_EQ(fake::State.Output, SelectionHeaders + "[14/5][14/5][0/5][-49/5][49/5][-7/5]");
    EXPECT_EQ(std::vector<int>(A, A + 7), (std::vector<int>{14, 14, 0, -49, 49, -7, 77}));
    ASSERT_EQ(fake::State.Tests.size(), 10U);
    EXPECT_TRUE(fake::State.Tests[0] == Sites::EndOfRowX);
    EXPECT_TRUE(fake::State.Tests[1] == Sites::EmptyRow);
    EXPECT_TRUE(fake::State.Tests[2] == Sites::HeaderA);
    EXPECT_TRUE(fake::State.Tests[3] == Sites::Explanation);
}

TEST(Selection, WritesOnlyTheHeadersWhenNothingIsSelectedAndKeepsTheRestOfA) {
    for (const std::int16_t Count : {std::int16_t{0}, std::int16_t{-3}, std::int16_t{3}}) {
        fake::Reset();
        A[0] = 42;
        const IntArray Values{1, 50, -50};
        BuildArrayA(Count, Values);
        EXPECT_EQ(fake::State.Output, SelectionHeaders);
        EXPECT_EQ(A[0], 42);
    }
}

TEST(Selection, AFailedHeaderWriteEndsAtItsOwnTest) {
    // Writes: break, break, header text, its break, explanation, its break;
    // each failure is reported at the place its report names.
    const std::vector<InOutSite> Expected{{0x0002, 0x0001}, {0x0002, 0x0002}, {0x0002, 0x0003},
                                          {0x0002, 0x0003}, {0x0002, 0x0004}, {0x0002, 0x0004}};
    for (int Failing = 0; Failing < static_cast<int>(Expected.size()); ++Failing) {
        fake::Reset();
        fake::State.FailingWrite = Failing;
        const IntArray Values{7};
        const std::int16_t Count = 1;
        SCOPED_TRACE("write " + std::to_string(Failing));
        ExpectEnded([&] { BuildArrayA(Count, Values); }, ConsoleWriteError,
                    Expected[static_cast<std::size_t>(Failing)]);
    }
}

}  // namespace
