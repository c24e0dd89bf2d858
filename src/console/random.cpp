#include "console/random.h"

#include <ctime>

#include <random>

#include "console.h"

namespace console {

long double UnitReal(std::uint64_t Bits) { return static_cast<long double>(Bits) * 0x1p-64L; }

}  // namespace console

namespace {
// NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp,cert-err58-cpp): seeded by SeedFromTimeOfDay, from the clock; cannot throw
std::mt19937_64 Generator;
}  // namespace

// The time of day of the system clock (UTC: any time of day serves as a seed,
// and this one needs no time zone files).
void SeedFromTimeOfDay() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    const long SecondsOfDay = static_cast<long>(Now.tv_sec % 86400);
    const long Hours = SecondsOfDay / 3600;
    const long Minutes = SecondsOfDay / 60 % 60;
    const long Seconds = SecondsOfDay % 60;
    const long Hundredths = Now.tv_nsec / 10'000'000;
    Generator.seed(static_cast<std::uint64_t>(((Hours * 60 + Minutes) * 60 + Seconds) * 100 + Hundredths));
}

long double RandomReal() { return console::UnitReal(Generator()); }
