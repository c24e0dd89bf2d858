// The run-time error codes and exit statuses that the console's parts report.
#pragma once

inline constexpr int InvalidNumericFormat = 106;
inline constexpr int ConsoleWriteError = 101;
inline constexpr int ConsoleReadError = 100;
inline constexpr int BreakExitStatus = 255;
