// Preloaded into the program by a test, this library makes one thing of the
// system fail as the test's FAULT variable says, and passes everything else
// on to the C library:
//   unseekable-stdin  stdin refuses to seek, as some files in /proc do
//   unreadable-stdin  reading stdin fails with EIO, as on a failing disk
//   no-seek-back-stdin  stdin tells its offset but cannot move it, as
//                     /proc/kmsg
//   steal:N           another reader takes N bytes of stdin right after the
//                     program's first look at a pipe (tee) or socket (MSG_PEEK)
//   look-fails:ERRNO  that look fails with EPERM, EACCES, ENOMEM or EINVAL, as
//                     a seccomp filter or a security module may make it
//   slow-locale:MS    loading the locale takes MS milliseconds
//   no-clock          the system clock cannot be read, as a 32-bit time_t
//                     cannot from 2038 on
//   no-clock-nor-random  neither can the clock nor the system's randomness
//                     (getrandom), as under a filter that refuses it
//   clock:SECONDS     the system clock stands at SECONDS since the epoch
//   no-iconv          the charset converter cannot be opened
//   write:TEXT        a write to stdout that holds TEXT fails, as on a full disk
//   short-writes:N    a write to stdout takes at most N bytes, as a pipe with
//                     little room does
//   count-writes:PATH no fault: each write to stdout adds a line to PATH, for
//                     tests that count the program's writes
//   count-reads:PATH  no fault: each read of stdin (read, tee or recv from
//                     it) adds a line to PATH
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// The argument of the fault named, or null where another fault or none is set.
const char *Fault(std::string_view Name) {
    const char *Set = std::getenv("FAULT");  // NOLINT(concurrency-mt-unsafe): the program has one thread
    if (Set == nullptr || !std::string_view(Set).starts_with(Name)) return nullptr;
    return Set + Name.size();
}

template <typename Function>
Function *Real(const char *Name) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's own type
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, Name));
}

int Failing(int Error) {
    errno = Error;
    return -1;
}

// The C library's functions under both of their names: a build with 64-bit
// time and offsets on a 32-bit architecture calls those of the 64-bit names,
// and where that is the compiler's default the headers give the plain names
// to them too, so each is defined here by its symbol, with the types its
// symbol has.
struct NarrowTimespec {  // the timespec of the plain clock_gettime: a long of seconds
    long tv_sec;
    long tv_nsec;
};
struct WideTimespec {  // the timespec of __clock_gettime64
    long long tv_sec;
    long long tv_nsec;
};

template <typename Offset>
Offset Seek(const char *Name, int Fd, Offset Where, int Whence) {
    if (Fd == STDIN_FILENO && Fault("unseekable-stdin") != nullptr) return Failing(ESPIPE);
    if (Fd == STDIN_FILENO && Where != 0 && Fault("no-seek-back-stdin") != nullptr) return Failing(EINVAL);
    return Real<Offset(int, Offset, int)>(Name)(Fd, Where, Whence);
}

template <typename Moment>
int ReadClock(const char *Name, clockid_t Clock, Moment *Now) {
    if (Clock == CLOCK_REALTIME && Fault("no-clock") != nullptr) return Failing(EOVERFLOW);
    const int Result = Real<int(clockid_t, Moment *)>(Name)(Clock, Now);
    const char *Seconds = Fault("clock:");
    if (Clock == CLOCK_REALTIME && Seconds != nullptr && Result == 0) {
        Now->tv_sec = std::strtoll(Seconds, nullptr, 10);
        Now->tv_nsec = 0;
    }
    return Result;
}

// The errno look-fails names.
int NamedError(const char *Name) {
    const struct {
        const char *Name;
        int Error;
    } Errors[] = {{"EPERM", EPERM}, {"EACCES", EACCES}, {"ENOMEM", ENOMEM}, {"EINVAL", EINVAL}};
    for (const auto &Each : Errors) {
        if (std::strcmp(Each.Name, Name) == 0) return Each.Error;
    }
    return EIO;
}

// A line in the log a fault names, for each call counted.
void Count(const char *Log) {
    const int Logged = open(Log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    Real<ssize_t(int, const void *, size_t)>("write")(Logged, "c\n", 2);
    close(Logged);
}

void CountStdinRead(int Fd) {
    const char *Log = Fault("count-reads:");
    if (Fd == STDIN_FILENO && Log != nullptr) Count(Log);
}

// After the program's first look at stdin, another reader takes bytes of it.
void StealAfterLook(int Fd) {
    static bool Stolen = false;
    const char *Count = Fault("steal:");
    if (Fd != STDIN_FILENO || Count == nullptr || Stolen) return;
    Stolen = true;
    char Taken[256];
    const auto Wanted = static_cast<std::size_t>(std::strtoul(Count, nullptr, 10));
    Real<ssize_t(int, void *, size_t)>("read")(Fd, Taken, Wanted < sizeof Taken ? Wanted : sizeof Taken);
}

}  // namespace

// The C library's own declarations name their parameters with reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" long SeekNarrow(int Fd, long Where, int Whence) __asm__("lseek");
extern "C" long SeekNarrow(int Fd, long Where, int Whence) { return Seek("lseek", Fd, Where, Whence); }
extern "C" long long SeekWide(int Fd, long long Where, int Whence) __asm__("lseek64");
extern "C" long long SeekWide(int Fd, long long Where, int Whence) { return Seek("lseek64", Fd, Where, Whence); }

extern "C" ssize_t read(int Fd, void *Into, size_t Size) {
    if (Fd == STDIN_FILENO && Fault("unreadable-stdin") != nullptr) return Failing(EIO);
    CountStdinRead(Fd);
    return Real<ssize_t(int, void *, size_t)>("read")(Fd, Into, Size);
}

// What a build with _FORTIFY_SOURCE calls where the size is known only at run
// time; the room was checked by the caller's compiler, so on to the above.
extern "C" ssize_t __read_chk(int Fd, void *Into, size_t Size, size_t /*Room*/) { return read(Fd, Into, Size); }

extern "C" ssize_t write(int Fd, const void *From, size_t Size) {
    const char *Log = Fault("count-writes:");
    if (Fd == STDOUT_FILENO && Log != nullptr) Count(Log);
    if (const char *Most = Fault("short-writes:"); Fd == STDOUT_FILENO && Most != nullptr) {
        const auto Limit = static_cast<std::size_t>(std::strtoul(Most, nullptr, 10));
        Size = std::min(Size, Limit);
    }
    const char *Text = Fault("write:");
    if (Fd == STDOUT_FILENO && Text != nullptr &&
        std::string_view(static_cast<const char *>(From), Size).find(Text) != std::string_view::npos) {
        return Failing(ENOSPC);
    }
    return Real<ssize_t(int, const void *, size_t)>("write")(Fd, From, Size);
}

extern "C" int ClockNarrow(clockid_t Clock, NarrowTimespec *Now) __asm__("clock_gettime");
extern "C" int ClockNarrow(clockid_t Clock, NarrowTimespec *Now) { return ReadClock("clock_gettime", Clock, Now); }
extern "C" int ClockWide(clockid_t Clock, WideTimespec *Now) __asm__("__clock_gettime64");
extern "C" int ClockWide(clockid_t Clock, WideTimespec *Now) { return ReadClock("__clock_gettime64", Clock, Now); }

extern "C" ssize_t getrandom(void *Into, size_t Size, unsigned Flags) {
    if (Fault("no-clock-nor-random") != nullptr) return Failing(ENOSYS);
    return Real<ssize_t(void *, size_t, unsigned)>("getrandom")(Into, Size, Flags);
}

extern "C" ssize_t tee(int From, int To, size_t Size, unsigned Flags) {
    if (From == STDIN_FILENO && Fault("look-fails:") != nullptr) return Failing(NamedError(Fault("look-fails:")));
    CountStdinRead(From);
    const ssize_t Copied = Real<ssize_t(int, int, size_t, unsigned)>("tee")(From, To, Size, Flags);
    if (Copied > 0) StealAfterLook(From);
    return Copied;
}

extern "C" ssize_t recv(int Fd, void *Into, size_t Size, int Flags) {
    const bool Peek = (Flags & MSG_PEEK) != 0;
    if (Fd == STDIN_FILENO && Peek && Fault("look-fails:") != nullptr) return Failing(NamedError(Fault("look-fails:")));
    CountStdinRead(Fd);
    const ssize_t Got = Real<ssize_t(int, void *, size_t, int)>("recv")(Fd, Into, Size, Flags);
    if (Got > 0 && Peek) StealAfterLook(Fd);
    return Got;
}

extern "C" ssize_t __recv_chk(int Fd, void *Into, size_t Size, size_t /*Room*/, int Flags) {
    return recv(Fd, Into, Size, Flags);
}

extern "C" char *setlocale(int Category, const char *Locale) noexcept {
    if (const char *Milliseconds = Fault("slow-locale:")) {
        const long Wait = std::strtol(Milliseconds, nullptr, 10);
        const timespec Pause{Wait / 1000, Wait % 1000 * 1'000'000};
        nanosleep(&Pause, nullptr);
    }
    return Real<char *(int, const char *)>("setlocale")(Category, Locale);
}

extern "C" iconv_t iconv_open(const char *To, const char *From) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): iconv's own "none"
    if (Fault("no-iconv") != nullptr) return errno = EINVAL, reinterpret_cast<iconv_t>(-1);
    return Real<iconv_t(const char *, const char *)>("iconv_open")(To, From);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
