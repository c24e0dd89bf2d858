#include "console/random.h"

#include <cstdint>

namespace {

// The generator's state: the 64-bit Mersenne Twister, the numbers of
// std::mt19937_64. Each word is twisted as it is used rather than all 312 at
// once (twisting them in their order gives the same words): a run takes at
// most a hundred.
constexpr int StateWords = 312;
constexpr int ShiftWords = 156;
struct Twister {
    std::uint64_t Words[StateWords];
    int Next;  // the word to twist and give next
};
Twister Generator;

// Inline where it is used: a call would cost a tenth of its work.
[[gnu::always_inline]] inline std::uint64_t Twisted(Twister &State) {
    constexpr std::uint64_t UpperBits = 0xFFFFFFFF80000000U;
    constexpr std::uint64_t Matrix = 0xB5026F5AA96619E9U;
    const int At = State.Next;
    State.Next = At + 1 == StateWords ? 0 : At + 1;
    const std::uint64_t Joined = (State.Words[At] & UpperBits) | (State.Words[State.Next] & ~UpperBits);
    const int Shifted = At < StateWords - ShiftWords ? At + ShiftWords : At + ShiftWords - StateWords;
    State.Words[At] = State.Words[Shifted] ^ (Joined >> 1U) ^ ((Joined & 1U) != 0 ? Matrix : 0);
    std::uint64_t Number = State.Words[At];
    Number ^= (Number >> 29U) & 0x5555555555555555U;
    Number ^= (Number << 17U) & 0x71D67FFFEDA60000U;
    Number ^= (Number << 37U) & 0xFFF7EEE000000000U;
    return Number ^ (Number >> 43U);
}

}  // namespace

namespace console {

// The time of day of the system clock (UTC: any time of day serves as a seed,
// and this one needs no time zone files).
std::uint64_t SeedForTime(const timespec &Now) {
    const auto SecondsOfDay = static_cast<std::uint64_t>(Now.tv_sec % 86400);
    const std::uint64_t Hours = SecondsOfDay / 3600;
    const std::uint64_t Minutes = SecondsOfDay / 60 % 60;
    const std::uint64_t Seconds = SecondsOfDay % 60;
    const auto Hundredths = static_cast<std::uint64_t>(Now.tv_nsec / 10'000'000);
    return ((Hours * 60 + Minutes) * 60 + Seconds) * 100 + Hundredths;
}

void SeedGenerator(std::uint64_t Seed) {
    Generator.Words[0] = Seed;
    for (int i = 1; i < StateWords; ++i) {
        const std::uint64_t Before = Generator.Words[i - 1];
        Generator.Words[i] = 6364136223846793005U * (Before ^ (Before >> 62U)) + static_cast<std::uint64_t>(i);
    }
    Generator.Next = 0;
}

std::uint64_t NextRandomBits() { return Twisted(Generator); }

}  // namespace console
