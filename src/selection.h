// The selection module: the second half of the output, the multiples of seven of X.
#pragma once

#include <cstdint>

#include "array_types.h"

extern IntArray A;

void BuildArrayA(const std::int16_t &Count, const IntArray &Values);
