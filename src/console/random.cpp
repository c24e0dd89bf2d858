#include "console/random.h"

#include <sys/random.h>
#include <unistd.h>

#include <random>

#include "console.h"

namespace {
// NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp,cert-err58-cpp): seeded by SeedFromTimeOfDay, from the clock; cannot throw
std::mt19937_64 Generator;

// A seed that differs from run to run where the clock of the day cannot be
// read: the system's randomness, or where even that fails (a kernel or a
// filter without getrandom), the moment on the monotonic clock and the
// process's number.
std::uint64_t SeedWithoutTheClock() {
    std::uint64_t Seed = 0;
    if (getrandom(&Seed, sizeof Seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof Seed)) return Seed;
    timespec Since{};
    (void)clock_gettime(CLOCK_MONOTONIC, &Since);
    Seed = static_cast<std::uint64_t>(Since.tv_sec) * 1'000'000'000U + static_cast<std::uint64_t>(Since.tv_nsec);
    return Seed ^ (static_cast<std::uint64_t>(getpid()) << 40U);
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

void SeedGenerator(std::uint64_t Seed) { Generator.seed(Seed); }

}  // namespace console

// Where the clock cannot be read, runs must still differ from one another, as
// seeding from the time of day is meant to make them.
void SeedFromTimeOfDay() {
    timespec Now{};
    console::SeedGenerator(clock_gettime(CLOCK_REALTIME, &Now) == 0 ? console::SeedForTime(Now)
                                                                    : SeedWithoutTheClock());
}

ExtendedReal RandomReal() { return console::UnitReal(Generator()); }
