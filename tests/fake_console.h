// A console for the exercise's logic alone: lines and generator values are
// given in advance, output and tests are recorded.
#pragma once

#include <csetjmp>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "console/input_line.h"

namespace fake {

// Where the real console would end the program, and how.
struct Ended {
    int Status;
    InOutSite Site;
};

struct Console {
    std::deque<std::string> Lines;  // the lines typed; none left is the end of input
    // Where set, lines come from it instead (the real plain line reader, for
    // the plain input tests), and its outcome is recorded as the console does.
    std::function<console::LineOutcome(InputLine &)> ReadLine;
    std::deque<ExtendedReal> Reals;  // the generator's values
    std::string Output;              // numbers as "[N/W]", line breaks as "\n", clears as "<clear>"
    std::vector<InOutSite> Tests;    // every I/O test, in order
    int FailingWrite = -1;           // the write (counted from 0) whose failure is simulated
    int Writes = 0;
    int Status = 0;
    int TimesSeeded = 0;
    int RealsTaken = 0;
};

extern Console State;

void Reset();

// Runs Step as the program runs it: where the console ends the program,
// Step ends there, and how it ended is returned; else nothing. The end is a
// jump out of the logic, not an exception: the program's code is built
// without them, and its frames hold nothing to destroy.
std::optional<Ended> RunUntilEnd(const std::function<void()> &Step);

}  // namespace fake
