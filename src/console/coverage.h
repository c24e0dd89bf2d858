// In a coverage build, the line counts are written before every ending: the
// program ends through _exit or a signal raised again, which skip the exit
// handler that would write them. Elsewhere this is nothing.
#pragma once

#ifdef ARRAY_EXERCISE_COVERAGE
extern "C" void __gcov_dump();  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): gcc's own
#endif

namespace console {

inline void WriteCoverageCounts() {
#ifdef ARRAY_EXERCISE_COVERAGE
    __gcov_dump();
#endif
}

}  // namespace console
