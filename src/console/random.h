// The random generator, and the seed a moment of the clock gives; the
// console facade seeds it (SeedFromTimeOfDay).
#pragma once

#include <cstdint>
#include <ctime>

namespace console {

// The seed for a moment of the system clock: its time of day (UTC) in
// hundredths of a second.
std::uint64_t SeedForTime(const timespec &Now);

// Seeds the generator itself, as SeedFromTimeOfDay does from the clock.
void SeedGenerator(std::uint64_t Seed);

// The generator's next 64 bits: std::mt19937_64's numbers for the same seed.
std::uint64_t NextRandomBits();

}  // namespace console
