// Preloaded into the program by a test, this library makes one thing of the
// system fail as the test's FAULT variable says, and passes everything else
// on to the C library:
//   unseekable-stdin  stdin refuses to seek, as some files in /proc do
//   unreadable-stdin  reading stdin fails with EIO, as on a failing disk
//   proc-file-stdin   stdin reports no size, and a read at an offset reads
//                     on from where the reads got to, as /proc/kmsg does
//   steal:N           another reader takes N bytes of stdin right after the
//                     program's first look at a pipe (tee), a socket
//                     (MSG_PEEK) or a file (pread)
//   slow-count:MS     counting the bytes waiting in stdin (FIONREAD) takes
//                     MS milliseconds, so that keys typed meanwhile come
//                     after the count
//   crash:SIGNAL      the first read of stdin makes the processor fault:
//                     SEGV (a null pointer), BUS (past the end of a mapped
//                     file), FPE (a division by zero, where the processor
//                     traps it) or ILL (an undefined instruction)
//   refuse:CALLS      a seccomp filter refuses the system calls named,
//                     comma-separated (getsockopt, fstat, tgkill,
//                     rt_sigaction), with EPERM, from the program's start
//   refuse-sigaction:N  setting the action of signal N alone fails with EPERM,
//                     as a filter on the call's first argument makes it
//   look-fails:ERRNO  that look fails with EPERM, EACCES, ENOMEM or EINVAL, as
//                     a seccomp filter or a security module may make it
//   slow-locale:MS    loading the locale takes MS milliseconds
//   no-clock          the system clock cannot be read, as a 32-bit time_t
//                     cannot from 2038 on
//   no-clock-nor-random  neither can the clock nor the system's randomness
//                     (getrandom), as under a filter that refuses it
//   no-clock-nor-random-as-pid-1  the same, and the program is process 1, as
//                     in every run of a container of its own
//   clock:SECONDS     the system clock stands at SECONDS since the epoch
//   no-iconv          the charset converter cannot be opened
//   write:TEXT        a write to stdout that holds TEXT fails, as on a full disk
//   short-writes:N    a write to stdout takes at most N bytes, as a pipe with
//                     little room does
//   count-writes:PATH no fault: each write to stdout adds a line to PATH, for
//                     tests that count the program's writes
//   count-reads:PATH  no fault: each read of stdin (read, pread, tee or recv
//                     from it) adds a line to PATH
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// The argument of the fault named, or null where another fault or none is
// set. The fault is read once: a benchmark that fixes the clock through it
// pays little for each call it passes on.
const char *Fault(std::string_view Name) {
    static const char *const Set = std::getenv("FAULT");  // NOLINT(concurrency-mt-unsafe): the program has one thread
    if (Set == nullptr || !std::string_view(Set).starts_with(Name)) return nullptr;
    return Set + Name.size();
}

template <typename Function>
Function *Real(const char *Name) {
    void *Found = dlsym(RTLD_NEXT, Name);
    if (Found == nullptr) {
        // Said plainly, rather than a call through null (and past this
        // library's own write).
        const char Lost[] = "faults: the C library has no ";
        syscall(SYS_write, STDERR_FILENO, Lost, sizeof Lost - 1);
        syscall(SYS_write, STDERR_FILENO, Name, std::strlen(Name));
        syscall(SYS_write, STDERR_FILENO, "\n", 1);
        std::abort();
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's own type
    return reinterpret_cast<Function *>(Found);
}

int Failing(int Error) {
    errno = Error;
    return -1;
}

// This library is built with 64-bit time and offsets, as the program is:
// on a 32-bit architecture the headers give the functions' plain names to
// the symbols of the wide types, which are looked up here by those symbols.
// A 64-bit architecture has only the plain ones (glibc 2.39 and later say
// 64-bit time there too).
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
constexpr const char *ClockSymbol = "__clock_gettime64";
constexpr const char *StatSymbol = "__fstat64_time64";
constexpr const char *ControlSymbol = "__ioctl_time64";
#else
constexpr const char *ClockSymbol = "clock_gettime";
constexpr const char *StatSymbol = "fstat64";
constexpr const char *ControlSymbol = "ioctl";
#endif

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
    const std::size_t Wanted = std::strtoul(Count, nullptr, 10);
    Real<ssize_t(int, void *, size_t)>("read")(Fd, Taken, Wanted < sizeof Taken ? Wanted : sizeof Taken);
}

void Pause(long Milliseconds) {
    const timespec Time{Milliseconds / 1000, Milliseconds % 1000 * 1'000'000};
    nanosleep(&Time, nullptr);
}

// The fault crash: names, made by the processor for the instruction that
// runs, as a real crash is.
void Crash(std::string_view Signal) {
    if (Signal == "SEGV") {
        volatile int *volatile Nowhere = nullptr;  // a store to a volatile object is made, wherever it points
        *Nowhere = 1;
    } else if (Signal == "BUS") {
        const int Empty = memfd_create("empty", MFD_CLOEXEC);
        const auto *Mapped = static_cast<volatile char *>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, Empty, 0));
        if (Mapped != MAP_FAILED) (void)Mapped[0];
    } else if (Signal == "FPE") {
        volatile int Zero = 0;
        volatile int Dividend = 7;  // not 1: a compiler turns 1 / x into comparisons
        volatile int Quotient = Dividend / Zero;
        (void)Quotient;
    } else if (Signal == "ILL") {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("ud2");
#endif
    }
}

void CrashAtTheFirstRead(int Fd) {
    static bool Crashed = false;
    const char *Signal = Fault("crash:");
    if (Fd != STDIN_FILENO || Signal == nullptr || Crashed) return;
    Crashed = true;
    Crash(Signal);
}

// The system calls refuse: names, by this architecture's numbers. A name
// stands for each call the C library may make for it.
int CallsNamed(std::string_view Name, long (&Numbers)[8]) {
    int Count = 0;
    const auto Add = [&](long Number) { Numbers[Count++] = Number; };
    if (Name == "getsockopt") {
#ifdef __NR_getsockopt
        Add(__NR_getsockopt);
#endif
    } else if (Name == "fstat") {
#ifdef __NR_fstat
        Add(__NR_fstat);
#endif
#ifdef __NR_fstat64
        Add(__NR_fstat64);
#endif
#ifdef __NR_newfstatat
        Add(__NR_newfstatat);
#endif
#ifdef __NR_fstatat64
        Add(__NR_fstatat64);
#endif
#ifdef __NR_statx
        Add(__NR_statx);
#endif
    } else if (Name == "tgkill") {
        Add(__NR_tgkill);
    } else if (Name == "rt_sigaction") {
        Add(__NR_rt_sigaction);
    }
    return Count;
}

// Installs the filter of refuse: before the program's own code runs.
__attribute__((constructor)) void RefuseCalls() {
    const char *Named = Fault("refuse:");
    if (Named == nullptr) return;
    constexpr int Most = 32;
    long Numbers[Most] = {};
    int Count = 0;
    for (std::string_view Rest = Named; !Rest.empty();) {
        const std::size_t Comma = std::min(Rest.find(','), Rest.size());
        long Each[8] = {};
        const int Found = CallsNamed(Rest.substr(0, Comma), Each);
        for (int i = 0; i < Found && Count < Most; ++i) Numbers[Count++] = Each[i];
        Rest.remove_prefix(std::min(Comma + 1, Rest.size()));
    }
    sock_filter Filter[2 * Most + 2] = {};
    int Length = 0;
    Filter[Length++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (int i = 0; i < Count; ++i) {
        Filter[Length++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(Numbers[i]), 0, 1);
        Filter[Length++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM);
    }
    Filter[Length++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_fprog Program{static_cast<unsigned short>(Length), Filter};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program);
}

}  // namespace

// The C library's own declarations name their parameters with reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" off_t lseek(int Fd, off_t Where, int Whence) noexcept {
    if (Fd == STDIN_FILENO && Fault("unseekable-stdin") != nullptr) return Failing(ESPIPE);
    return Real<off_t(int, off_t, int)>("lseek64")(Fd, Where, Whence);
}

extern "C" ssize_t read(int Fd, void *Into, size_t Size) {
    if (Fd == STDIN_FILENO && Fault("unreadable-stdin") != nullptr) return Failing(EIO);
    CountStdinRead(Fd);
    CrashAtTheFirstRead(Fd);
    return Real<ssize_t(int, void *, size_t)>("read")(Fd, Into, Size);
}

// What a build with _FORTIFY_SOURCE calls where the size is known only at run
// time; the room was checked by the caller's compiler, so on to the above.
extern "C" ssize_t __read_chk(int Fd, void *Into, size_t Size, size_t /*Room*/) { return read(Fd, Into, Size); }

extern "C" ssize_t pread(int Fd, void *Into, size_t Size, off_t Where) {
    if (Fd == STDIN_FILENO && Fault("proc-file-stdin") != nullptr) return read(Fd, Into, Size);
    CountStdinRead(Fd);
    const ssize_t Got = Real<ssize_t(int, void *, size_t, off_t)>("pread64")(Fd, Into, Size, Where);
    if (Got > 0) StealAfterLook(Fd);
    return Got;
}

extern "C" ssize_t __pread64_chk(int Fd, void *Into, size_t Size, off_t Where, size_t /*Room*/) {
    return pread(Fd, Into, Size, Where);
}

extern "C" int sigaction(int Signal, const struct sigaction *Action, struct sigaction *Found) noexcept {
    const char *Refused = Fault("refuse-sigaction:");
    if (Refused != nullptr && Action != nullptr && Signal == std::atoi(Refused)) return Failing(EPERM);
    return Real<int(int, const struct sigaction *, struct sigaction *)>("sigaction")(Signal, Action, Found);
}

extern "C" int fstat(int Fd, struct stat *Status) noexcept {
    const int Result = Real<int(int, struct stat *)>(StatSymbol)(Fd, Status);
    if (Result == 0 && Fd == STDIN_FILENO && Fault("proc-file-stdin") != nullptr) Status->st_size = 0;
    return Result;
}

extern "C" int ioctl(int Fd, unsigned long Request, ...) noexcept {
    va_list Arguments;
    va_start(Arguments, Request);
    void *Argument = va_arg(Arguments, void *);
    va_end(Arguments);
    const int Result = Real<int(int, unsigned long, void *)>(ControlSymbol)(Fd, Request, Argument);
    const char *Milliseconds = Fault("slow-count:");
    if (Fd == STDIN_FILENO && Request == FIONREAD && Milliseconds != nullptr)
        Pause(std::strtol(Milliseconds, nullptr, 10));
    return Result;
}

extern "C" ssize_t write(int Fd, const void *From, size_t Size) {
    const char *Log = Fault("count-writes:");
    if (Fd == STDOUT_FILENO && Log != nullptr) Count(Log);
    if (const char *Most = Fault("short-writes:"); Fd == STDOUT_FILENO && Most != nullptr) {
        const std::size_t Limit = std::strtoul(Most, nullptr, 10);
        Size = std::min(Size, Limit);
    }
    const char *Text = Fault("write:");
    if (Fd == STDOUT_FILENO && Text != nullptr &&
        std::string_view(static_cast<const char *>(From), Size).find(Text) != std::string_view::npos) {
        return Failing(ENOSPC);
    }
    return Real<ssize_t(int, const void *, size_t)>("write")(Fd, From, Size);
}

extern "C" int clock_gettime(clockid_t Clock, timespec *Now) noexcept {
    if (Clock == CLOCK_REALTIME && Fault("no-clock") != nullptr) return Failing(EOVERFLOW);
    const int Result = Real<int(clockid_t, timespec *)>(ClockSymbol)(Clock, Now);
    const char *Seconds = Fault("clock:");
    if (Clock == CLOCK_REALTIME && Seconds != nullptr && Result == 0) {
        Now->tv_sec = std::strtoll(Seconds, nullptr, 10);
        Now->tv_nsec = 0;
    }
    return Result;
}

extern "C" pid_t getpid() noexcept {
    if (Fault("no-clock-nor-random-as-pid-1") != nullptr) return 1;
    return Real<pid_t()>("getpid")();
}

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
    if (const char *Milliseconds = Fault("slow-locale:")) Pause(std::strtol(Milliseconds, nullptr, 10));
    return Real<char *(int, const char *)>("setlocale")(Category, Locale);
}

extern "C" iconv_t iconv_open(const char *To, const char *From) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): iconv's own "none"
    if (Fault("no-iconv") != nullptr) return errno = EINVAL, reinterpret_cast<iconv_t>(-1);
    return Real<iconv_t(const char *, const char *)>("iconv_open")(To, From);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
