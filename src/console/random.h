// The random generator, seeded from the time of day.
#pragma once

#include <cstdint>

namespace console {

// An engine output as a real in [0, 1): exact in long double, never 1.
long double UnitReal(std::uint64_t Bits);

}  // namespace console
