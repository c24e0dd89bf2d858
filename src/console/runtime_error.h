// The run-time error report: "Runtime error NNN at SSSS:OOOO."
#pragma once

#include "io_sites.h"

namespace console {

inline constexpr int RuntimeErrorReportSize = 32;

// Fills Report with the report for Code (0 to 999) at Site, without a line
// end, and returns its length.
int FormatRuntimeError(int Code, IoSite Site, char (&Report)[RuntimeErrorReportSize]);

}  // namespace console
