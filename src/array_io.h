// The array module: fills an array from the keyboard's length and the random
// generator, and prints an array as five-column numbers.
#pragma once

#include <cstdint>

#include "array_types.h"
#include "extended_real.h"

void FillArray(std::int16_t &Count, IntArray &Values);
void PrintArray(const std::int16_t &Count, const IntArray &Values);

// The length reader works on whole lines. ScanLengthLine returns false when the
// line holds no character above code 32, so the next line must be read; else
// Converted tells whether its first run converted, and Value holds the result
// (0 when it did not).
bool ScanLengthLine(const char *Line, int Length, std::int32_t &Value, bool &Converted);

// Converts a whole run: [+-] then decimal digits within signed 32 bits, or "$"
// and hexadecimal digits within 32 bits taken as a signed pattern.
bool ConvertNumber(const char *Run, int Length, std::int32_t &Value);

// The element for a generator value r in [0, 1): r * 100 in extended
// precision, rounded to even, less 50.
std::int16_t ElementFromReal(ExtendedReal R);
