#include "console/random.h"

#include <random>

#include "console.h"

namespace {
// NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp,cert-err58-cpp): seeded by SeedFromTimeOfDay, from the clock; cannot throw
std::mt19937_64 Generator;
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

void SeedGenerator(std::uint64_t Seed) { Generator.seed(Seed); }

}  // namespace console

// Where the clock cannot be read, runs must still differ from one another, as
// seeding from the time of day is meant to make them: the system's own source
// of randomness stands in for it.
void SeedFromTimeOfDay() {
    timespec Now{};
    if (clock_gettime(CLOCK_REALTIME, &Now) == 0) {
        console::SeedGenerator(console::SeedForTime(Now));
    } else {
        console::SeedGenerator(std::random_device{}());
    }
}

ExtendedReal RandomReal() { return console::UnitReal(Generator()); }
