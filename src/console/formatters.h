// The program's two pure formatters: a number in a field, and the run-time
// error report "Runtime error NNN at SSSS:OOOO.". No output, no state.
#pragma once

#include "in_out_sites.h"

namespace console {

// The widest field FormatNumber forms; wider ones count as this wide.
inline constexpr int MaxFieldWidth = 64;
// Room FormatNumber needs: the widest field, and a long's sign and digits.
inline constexpr int NumberFieldSize = MaxFieldWidth + 24;

// The digits of Value, padded with blanks on the left to Width; never cut.
// Returns the length written to Field, which holds NumberFieldSize bytes.
int FormatNumber(long Value, int Width, char *Field);

inline constexpr int RuntimeErrorReportSize = 32;

// Fills Report with the report for Code (0 to 999) at Site, without a line
// end, and returns its length.
int FormatRuntimeError(int Code, InOutSite Site, char (&Report)[RuntimeErrorReportSize]);

}  // namespace console
