// The console services the exercise runs on: screen, keyboard, clock, random
// generator, extended precision (extended_real.h) and process exit.
// Texts are UTF-8 here; the console writes them in the user's charset.
//
// Every operation does nothing while the I/O status is non-zero, so a failure
// anywhere in a statement is caught by the CheckInOut that follows it.
//
// Beneath these services (src/console/), three conventions hold:
// - Output is buffered in one buffer (output_buffer.h) and written when the
//   program is about to wait for input, when the buffer fills, and at the
//   end: one write for each burst of keys, each repaint, each piped run's
//   statement.
// - A failure travels up as an outcome (a byte reader's negative code, a
//   KeyCode, a LineOutcome); only this facade records the I/O status. Two
//   flags stick: the output's write failure, until the report drops it, and
//   the I/O status here, of which the first is kept.
// - Screen changes (a resize, a stop, a continue) are only counted by their
//   signal handlers (terminal_mode.h). Three readers compare the counts with
//   the ones they last saw, each its own: the screen model, which reads the
//   size again; the line editor, which repaints; and the byte reader, which
//   forgets the keys it counted once a stop may have discarded them.
#pragma once

#include <cstdint>

#include "console/exit_codes.h"
#include "console/input_line.h"
#include "extended_real.h"
#include "in_out_sites.h"

void StartConsole();
void ClearScreen();
void WriteText(const char *Text);
void WriteLineBreak();
void WriteNumber(std::int32_t Value, int Width);

// Reads the next line. False at end of input, or when the I/O status is set.
bool ReadInputLine(InputLine &Line);

// Writes what is buffered, then waits for one key and ignores it. A failed
// write is the I/O status 101; input that ends or fails there is no error,
// as the run is over.
void WaitForKey();

// Records a failure; the first one recorded is kept.
void SetInOutStatus(int Code);

// The test after each statement: on a failure it writes the run-time error
// report and ends the program with the failure's code.
void CheckInOut(InOutSite Site);

// Seeds the generator from the time of day: hours, minutes, seconds, hundredths.
void SeedFromTimeOfDay();
// Uniform in [0, 1), exactly representable.
ExtendedReal RandomReal();

[[noreturn]] void EndProgram(int Status);
