/* The least the first line of a piped run can cost, whatever its length: C
 * that reads the line from stdin without taking a byte past it (a file read
 * in blocks and its offset moved back to the line's end, a stream socket
 * looked at with MSG_PEEK, a pipe copied with tee, then exactly the line's
 * bytes taken) and writes it back with every control as a blank, checking
 * 16 bytes at a time with SSE2, the amd64 baseline, for bytes that are no
 * printable ASCII. A line of such bytes alone is all it handles; then it
 * ends. Linked with libc and libtinfo alone, as array-exercise is. */
#define _GNU_SOURCE
#include <emmintrin.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static char block[1 << 16];

/* How many of the first length bytes are printable ASCII, 0x20 to 0x7E. */
static size_t printable_run(const char *bytes, size_t length) {
    const __m128i below = _mm_set1_epi8(0x1F), delete = _mm_set1_epi8(0x7F);
    size_t run = 0;
    for (; length - run >= 16; run += 16) {
        const __m128i chunk = _mm_loadu_si128((const __m128i *)(bytes + run));
        /* Signed: the bytes from 0x80 on are negative, so not above 0x1F. */
        const __m128i inside = _mm_andnot_si128(_mm_cmpeq_epi8(chunk, delete), _mm_cmpgt_epi8(chunk, below));
        if (_mm_movemask_epi8(inside) != 0xFFFF) break;
    }
    while (run < length && bytes[run] >= 0x20 && bytes[run] < 0x7F) ++run;
    return run;
}

static int read_exactly(int fd, char *into, size_t length) {
    for (size_t got = 0; got < length;) {
        const ssize_t count = read(fd, into + got, length - got);
        if (count <= 0) return 0;
        got += (size_t)count;
    }
    return 1;
}

static int write_all(const char *bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        const ssize_t count = write(1, bytes + done, length - done);
        if (count <= 0) return 0;
        done += (size_t)count;
    }
    return 1;
}

int main(void) {
    struct stat status;
    if (fstat(0, &status) != 0) return 2;
    int copy[2] = {-1, -1};
    const int file = S_ISREG(status.st_mode), pipe = S_ISFIFO(status.st_mode);
    if (pipe && pipe2(copy, O_CLOEXEC) != 0) return 2;
    for (;;) {
        ssize_t got;
        if (file) {
            got = read(0, block, sizeof block);
        } else if (pipe) {
            got = tee(0, copy[1], sizeof block, 0);
            if (got > 0 && !read_exactly(copy[0], block, (size_t)got)) return 2;
        } else {
            got = recv(0, block, sizeof block, MSG_PEEK);
        }
        if (got <= 0) return got == 0 ? 0 : 100;
        const char *end = memchr(block, '\n', (size_t)got);
        const size_t used = end == NULL ? (size_t)got : (size_t)(end - block) + 1;
        if (file) {
            if (used < (size_t)got) lseek(0, -(off_t)((size_t)got - used), SEEK_CUR);
        } else if (!read_exactly(0, block, used)) {
            return 100;
        }
        const size_t line = end == NULL ? used : used - 1;
        if (printable_run(block, line) != line) return 2;
        if (!write_all(block, line)) return 101;
        if (end != NULL) return write_all("\r\n", 2) ? 0 : 101;
    }
}
