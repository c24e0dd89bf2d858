// The arrays and counts shared by the driver, the array module and the selection module.
#pragma once

#include <cstdint>

inline constexpr std::int16_t ArrayCapacity = 100;

// Element i (1 to ArrayCapacity) of an IntArray is stored at index i - 1.
using IntArray = std::int16_t[ArrayCapacity];
