/* The least the first line of a piped run can cost, whatever its length: C
 * that reads the line from stdin without taking a byte past it, as the
 * program does (a file looked at with pread at its offset, a stream socket
 * with MSG_PEEK, a pipe copied with tee; then exactly the line's bytes taken
 * with read and compared with those looked at, so that another reader of
 * the same input is seen), and writes it back. One scan of each block finds
 * both the bytes that are no printable ASCII and the line's end, which is
 * the first of them: sixty-four bytes an iteration in SSE2, the amd64
 * baseline, with a byte mask (pmovmskb), and the block where one is found a
 * byte at a time. A line of printable ASCII alone is
 * all it handles; then it ends. Linked with libc and libtinfo alone, as
 * array-exercise is. */
#define _GNU_SOURCE
#include <emmintrin.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

enum { look = 1 << 15 };
static char block[2 * look];

/* How many of the first length bytes are printable ASCII, 0x20 to 0x7E: a
 * byte is, where it plus one is above 0x20 as a signed byte (DEL and the
 * bytes from 0x80 on wrap to below). */
static size_t printable_run(const char *bytes, size_t length) {
    const __m128i one = _mm_set1_epi8(1), space = _mm_set1_epi8(0x20);
    size_t run = 0;
    for (; length - run >= 64; run += 64) {
        const __m128i *at = (const __m128i *)(bytes + run);
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(_mm_add_epi8(_mm_loadu_si128(at), one), space),
                                        _mm_cmpgt_epi8(_mm_add_epi8(_mm_loadu_si128(at + 1), one), space)),
                          _mm_and_si128(_mm_cmpgt_epi8(_mm_add_epi8(_mm_loadu_si128(at + 2), one), space),
                                        _mm_cmpgt_epi8(_mm_add_epi8(_mm_loadu_si128(at + 3), one), space)));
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
    if (pipe && pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
    for (;;) {
        ssize_t got;
        if (file) {
            const off_t at = lseek(0, 0, SEEK_CUR);
            got = at < 0 ? -1 : pread(0, block, look, at);
        } else if (pipe) {
            got = tee(0, copy[1], look, SPLICE_F_NONBLOCK);
            if (got > 0 && !read_exactly(copy[0], block, (size_t)got)) return 2;
        } else {
            got = recv(0, block, look, MSG_PEEK | MSG_DONTWAIT);
        }
        if (got < 0 && errno == EAGAIN) {
            struct pollfd input = {0, POLLIN, 0};
            if (poll(&input, 1, -1) < 0) return 100;
            continue;
        }
        if (got <= 0) return got == 0 ? 0 : 100;
        const size_t run = printable_run(block, (size_t)got);
        const int ended = run < (size_t)got;
        if (ended && block[run] != '\n') return 2;
        const size_t used = ended ? run + 1 : run;
        if (read(0, block + got, used) != (ssize_t)used || memcmp(block + got, block, used) != 0) return 2;
        if (!write_all(block, run)) return 101;
        if (ended) return write_all("\r\n", 2) ? 0 : 101;
    }
}
