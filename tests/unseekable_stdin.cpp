// Preloaded into the program by a test: stdin refuses to seek, as some files
// in /proc do, whatever kind of file it is.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace {

template <typename Offset>
Offset Seek(const char *Name, int Fd, Offset Where, int Whence) {
    if (Fd == STDIN_FILENO) {
        errno = ESPIPE;
        return -1;
    }
    using Real = Offset (*)(int, Offset, int);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's own type
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, Name))(Fd, Where, Whence);
}

}  // namespace

// The C library's own declarations name their parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as above
extern "C" off_t lseek(int Fd, off_t Where, int Whence) { return Seek("lseek", Fd, Where, Whence); }
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as above
extern "C" off64_t lseek64(int Fd, off64_t Where, int Whence) { return Seek("lseek64", Fd, Where, Whence); }
