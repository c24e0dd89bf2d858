/* The time of day fixed for the benchmarks, preloaded into program and
 * floor alike: a run draws the same numbers as every other, and prints the
 * same multiples of seven, so that its counts of instructions and system
 * calls are exact. The tests' fault library does the same (FAULT=clock:),
 * but is C++: its runtime, loaded into every run, and its look at each
 * write would weigh more than the work measured. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

int clock_gettime(clockid_t clock, struct timespec *now) {
    static int (*real)(clockid_t, struct timespec *);
    if (real == NULL) *(void **)&real = dlsym(RTLD_NEXT, "clock_gettime"); /* POSIX's way to a function's address */
    const int result = real(clock, now);
    if (result == 0 && clock == CLOCK_REALTIME) {
        now->tv_sec = 1000000000; /* a second past a day's start, whatever the day */
        now->tv_nsec = 0;
    }
    return result;
}
