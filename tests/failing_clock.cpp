// Preloaded into the program by a test: the system clock cannot be read, as
// a 32-bit time_t cannot from 2038 on. The other clocks work as ever.
#include <dlfcn.h>
#include <time.h>

#include <cerrno>

namespace {

template <typename Moment>
int ReadClock(const char *Name, clockid_t Clock, Moment *Now) {
    if (Clock == CLOCK_REALTIME) {
        errno = EOVERFLOW;
        return -1;
    }
    using Real = int (*)(clockid_t, Moment *);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's own type
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, Name))(Clock, Now);
}

}  // namespace

// The C library's own declarations name their parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as above
extern "C" int clock_gettime(clockid_t Clock, timespec *Now) noexcept { return ReadClock("clock_gettime", Clock, Now); }
// Where time_t has 32 bits, a build with 64-bit time calls this one instead.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's own name
extern "C" int __clock_gettime64(clockid_t Clock, void *Now) noexcept {
    return ReadClock("__clock_gettime64", Clock, Now);
}
