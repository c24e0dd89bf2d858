// Lines from pipes and files through the real plain line reader, checked
// against the rules of tests/length_oracle.h: examples, then random inputs.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "length_oracle.h"
#include "line_source.h"
#include "made_locale.h"

namespace {

using line_source::Kind;
using line_source::KindName;

// Each source must give the oracle's status and count, and leave exactly the
// bytes after the last line used for a later reader.
void ExpectAsTheRulesSay(const std::string &Input, const std::string &Context, std::uint64_t Seed = 0) {
    const oracle::InputResult Wanted = oracle::ForInput(Input);
    for (const Kind From : line_source::AllKinds) {
        if (!line_source::Fits(Input, From)) continue;
        const line_source::Result Got = line_source::ReadLength(Input, From, Seed);
        SCOPED_TRACE(Context + " from a " + std::string(KindName(From)) + ": " +
                     testing::PrintToString(Input.substr(0, 200)));
        EXPECT_EQ(Got.Status, Wanted.Status);
        EXPECT_EQ(Got.Count, Wanted.Count);
        EXPECT_EQ(Got.Unread, Input.substr(line_source::UnreadFrom(Input, From, Seed, Wanted.Used)));
    }
}

class PlainInput : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testing_support::UseUtf8Locale()); }
};

TEST_F(PlainInput, ControlsInALineAreBlanksAndTheLineIsTakenWhole) {
    struct Case {
        std::string Input;
        int Status;
        std::int16_t Count;
        std::string Unread;
    };
    const Case Cases[] = {
        {"1\t2\n", 0, 1, ""},
        {std::string("5\0006\n", 4), 0, 5, ""},
        {"3\r5\nnext", 0, 3, "next"},
        {"70\tzz\n", 0, 70, ""},
        {"\x1b[2J9\n", 106, 0, ""},  // ESC is a blank; "[2J9" is no number
        {std::string(130, ' ') + "7\nnext\n", 0, 7, "next\n"},
        {std::string(200000, '\t') + "8\r\nnext", 0, 8, "next"},  // longer than a block of the file
        {"\r\n \n\r\r\n 12\r\nrest", 0, 12, "rest"},
        {"4\r", 0, 4, ""},
        {"666\xc2\x8a"
         "6\x8a",
         0, 100, ""},  // U+008A, a C1 control, is a blank too; a lone 8A is none
        {"\n\n", 106, 0, ""},
        {"", 106, 0, ""},
    };
    for (const Case &Each : Cases) {
        for (const Kind From : line_source::AllKinds) {
            if (!line_source::Fits(Each.Input, From)) continue;
            SCOPED_TRACE(std::string(KindName(From)) + ": " + testing::PrintToString(Each.Input.substr(0, 40)));
            const line_source::Result Got = line_source::ReadLength(Each.Input, From);
            EXPECT_EQ(Got.Status, Each.Status);
            EXPECT_EQ(Got.Count, Each.Count);
            const std::size_t Rest = Each.Input.size() - Each.Unread.size();
            EXPECT_EQ(Got.Unread, Each.Input.substr(line_source::UnreadFrom(Each.Input, From, 0, Rest)));
        }
        ExpectAsTheRulesSay(Each.Input, "the example");
    }
}

// Inputs made of the bytes that matter: digits, signs, "$", hexadecimal
// letters, blanks and controls (C1's in UTF-8 too, C2 85), CR and LF, bytes
// above 127, long runs.
std::string RandomInput(std::mt19937_64 &Random) {
    static const std::string Alphabet =
        std::string("0123456789+-$aAfFgx \t\r\n\x1b\x7f\x80\xd0\x96\xff\xc2\x85", 30) + '\0';
    std::string Input;
    const int Pieces = std::uniform_int_distribution<int>(0, 12)(Random);
    for (int Piece = 0; Piece < Pieces; ++Piece) {
        const char Byte = Alphabet[std::uniform_int_distribution<std::size_t>(0, Alphabet.size() - 1)(Random)];
        const bool Long = std::uniform_int_distribution<int>(0, 9)(Random) == 0;
        const std::size_t Repeat = Long ? std::uniform_int_distribution<std::size_t>(20, 300)(Random)
                                        : std::uniform_int_distribution<std::size_t>(1, 3)(Random);
        Input.append(Repeat, Byte);
    }
    return Input;
}

// A failure names its seed; ARRAY_EXERCISE_INPUT_SEED=N runs that seed again.
TEST_F(PlainInput, RandomInputsGiveWhatTheRulesSay) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
    const char *Given = std::getenv("ARRAY_EXERCISE_INPUT_SEED");
    const std::uint64_t Seed = Given != nullptr ? std::strtoull(Given, nullptr, 10) : std::random_device{}();
    std::mt19937_64 Random(Seed);
    for (int Trial = 0; Trial < 1500; ++Trial) {
        ExpectAsTheRulesSay(RandomInput(Random), "seed " + std::to_string(Seed) + ", trial " + std::to_string(Trial),
                            Seed + static_cast<std::uint64_t>(Trial));
        if (HasFailure()) break;
    }
}

}  // namespace
