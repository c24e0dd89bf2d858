// Starting the built program, for the harnesses that run it: the program
// itself, in the child, and waiting for it to end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

using Clock = std::chrono::steady_clock;

// In a child: the program, or the build ARRAY_EXERCISE_PROGRAM names, with
// the environment Env, no core file, and its signal mask empty but for
// Blocked, as a parent may leave some.
[[noreturn]] void ExecProgram(const std::vector<std::string> &Env, const std::vector<int> &Blocked = {});

// A wait status as program_run.h's runs give it: the exit status, or
// DiedOfSignal + the signal.
int DecodeStatus(int Raw);

// Waits for Child until Deadline, then kills it: its status as
// program_run.h's runs give it (DiedOfSignal + the signal, -1 when killed).
int Reap(pid_t Child, Clock::time_point Deadline);

}  // namespace testing_support
