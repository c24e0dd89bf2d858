// The console services the exercise runs on: screen, keyboard, clock, random
// generator and process exit. Texts are UTF-8 here; the console writes them in
// the user's charset.
//
// Every operation does nothing while the I/O status is non-zero, so a failure
// anywhere in a statement is caught by the CheckInOut that follows it.
#pragma once

#include <climits>
#include <cstdint>

#include "io_sites.h"

inline constexpr int InvalidNumericFormat = 106;
inline constexpr int ConsoleWriteError = 101;
inline constexpr int ConsoleReadError = 100;
inline constexpr int BreakExitStatus = 255;

inline constexpr int KeyboardLineCapacity = 126;  // characters, not bytes

// One line as typed, in the user's charset, without its line end and without
// control characters.
struct KeyboardLine {
    char Text[KeyboardLineCapacity * MB_LEN_MAX];
    int Length;
};

void StartConsole();
void ClearScreen();
void WriteText(const char *Text);
void WriteLineBreak();
void WriteNumber(std::int32_t Value, int Width);

// Reads the next line. False at end of input, or when the I/O status is set.
bool ReadKeyboardLine(KeyboardLine &Line);

// Waits for one key and ignores it; never fails.
void WaitForKey();

// Records a failure; the first one recorded is kept.
void SetInOutStatus(int Code);

// The test after each statement: on a failure it writes the run-time error
// report and ends the program with the failure's code.
void CheckInOut(IoSite Site);

void Randomize();
// Uniform in [0, 1), exactly representable.
long double RandomReal();

[[noreturn]] void EndProgram(int Status);
