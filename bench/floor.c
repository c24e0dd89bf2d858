/* The least a piped run can cost: C that does the job of array-exercise with
 * stdin and stdout pipes, and no more. It keeps the rules the program keeps:
 * a closed standard descriptor held, the terminals looked for, Ctrl-C ending
 * with 255 and a vanished reader with 101, LC_CTYPE loaded for the charset,
 * one write per statement, the line taken from the pipe without a byte past
 * it (a copy made with tee, waited for where the pipe is empty yet, then
 * exactly the line's bytes read and compared with the copy), its controls
 * echoed as blanks, the number converted as the program converts it, and the
 * final key read; a signal ignored at the start stays ignored; the handlers
 * set within one blocked mask, each once with the old action returned, an
 * ignored one put back. It writes the bytes the program writes: the same
 * numbers, from the 64-bit Mersenne Twister seeded with the time of day in
 * hundredths of a second, its reals r in [0, 1) scaled by 100 in the x87's
 * extended precision and rounded to even (long double on amd64 is the x87's),
 * and formatted by hand. Linked with libc and libtinfo alone, as the program
 * is. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char block[1 << 16];
static int16_t values[100];

/* MT19937-64. A run takes at most a hundred numbers, all from the first half
 * of the state, so each word is twisted as it is used, with no wrap. */
static uint64_t mt[312];
static int mti;

static void mt_seed(uint64_t seed) {
    mt[0] = seed;
    for (int i = 1; i < 312; ++i) mt[i] = 6364136223846793005ULL * (mt[i - 1] ^ (mt[i - 1] >> 62)) + (uint64_t)i;
}

static uint64_t mt_next(void) {
    const uint64_t joined = (mt[mti] & 0xFFFFFFFF80000000ULL) | (mt[mti + 1] & 0x7FFFFFFFULL);
    uint64_t x = mt[mti] = mt[mti + 156] ^ (joined >> 1) ^ (joined & 1 ? 0xB5026F5AA96619E9ULL : 0);
    ++mti;
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    return x ^ (x >> 43);
}

static int put(const char *text, size_t length) { return write(1, text, length) == (ssize_t)length; }

static void on_break(int signal) {
    (void)signal;
    _exit(255);
}

static int put_number(int value) {
    char field[5] = {' ', ' ', ' ', ' ', ' '};
    unsigned magnitude = value < 0 ? 0U - (unsigned)value : (unsigned)value;
    int at = 5;
    do {
        field[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) field[--at] = '-';
    return put(field, 5);
}

/* [+-] then decimal digits within signed 32 bits, or "$" and hexadecimal
 * digits within 32 bits. */
static int convert(const char *run, size_t length, int32_t *value) {
    size_t at = 0;
    int negative = 0;
    if (at < length && (run[at] == '+' || run[at] == '-')) negative = run[at++] == '-';
    const int hexadecimal = at < length && run[at] == '$';
    at += (size_t)hexadecimal;
    if (at == length) return 0;
    const uint64_t limit = hexadecimal ? 0xFFFFFFFFU : negative ? 0x80000000U : 0x7FFFFFFFU;
    uint64_t magnitude = 0;
    for (; at < length; ++at) {
        const char c = run[at];
        int digit = c >= '0' && c <= '9' ? c - '0' : -1;
        if (hexadecimal && digit < 0)
            digit = c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return 0;
        magnitude = magnitude * (hexadecimal ? 16 : 10) + (uint64_t)digit;
        if (magnitude > limit) return 0;
    }
    uint32_t pattern = (uint32_t)magnitude;
    if (negative) pattern = 0U - pattern;
    *value = (int32_t)pattern;
    return 1;
}

static int read_exactly(int fd, char *into, size_t length) {
    for (size_t got = 0; got < length;) {
        const ssize_t count = read(fd, into + got, length - got);
        if (count <= 0) return 0;
        got += (size_t)count;
    }
    return 1;
}

int main(void) {
    static const char prompt[] = "Введите длину массива X:= ";
    static const char header_x[] = "Вывод массива X\r\n";
    static const char header_a[] = "Вывод массива A\r\n";
    static const char explanation[] = "Массив А создан из элементов массива X кратных 7\r\n";

    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) < 0 || (standard[0].revents | standard[1].revents | standard[2].revents) & POLLNVAL)
        return 2;
    if (isatty(0) || isatty(1)) return 2;
    sigset_t every, before;
    sigfillset(&every);
    sigprocmask(SIG_SETMASK, &every, &before);
    struct sigaction action = {0}, found;
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, NULL);
    sigaction(SIGXFSZ, &action, NULL);
    action.sa_handler = on_break;
    if (sigaction(SIGINT, &action, &found) == 0 && found.sa_handler == SIG_IGN) sigaction(SIGINT, &found, NULL);
    sigprocmask(SIG_SETMASK, &before, NULL);
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) return 2;

    if (!put(prompt, sizeof prompt - 1)) return 101;
    struct stat status;
    int copy[2];
    if (fstat(0, &status) != 0 || !S_ISFIFO(status.st_mode) || pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
    ssize_t copied;
    while ((copied = tee(0, copy[1], sizeof block / 2, SPLICE_F_NONBLOCK)) < 0) {
        struct pollfd input = {0, POLLIN, 0};
        if (errno != EAGAIN || poll(&input, 1, -1) < 0) return 2;
    }
    if (copied == 0 || !read_exactly(copy[0], block, (size_t)copied)) return 2;
    const char *end = memchr(block, '\n', (size_t)copied);
    if (end == NULL) return 2;
    size_t used = (size_t)(end - block) + 1;
    /* The bytes read are the bytes looked at, or another reader took some. */
    char *line = block + copied; /* beside the copy, on its page */
    if (!read_exactly(0, line, used)) return 100;
    if (memcmp(line, block, used) != 0) return 2;
    size_t length = used - 1;
    if (length > 0 && block[length - 1] == '\r') --length;
    for (size_t i = 0; i < length; ++i) {
        if ((unsigned char)block[i] < 0x20 || block[i] == 0x7F) block[i] = ' ';
    }
    block[length] = '\r';
    block[length + 1] = '\n';
    if (!put(block, length + 2)) return 101;

    size_t start = 0;
    while (start < length && (unsigned char)block[start] <= 32) ++start;
    size_t stop = start;
    while (stop < length && stop - start < 32 && (unsigned char)block[stop] > 32) ++stop;
    int32_t value = 0;
    if (!convert(block + start, stop - start, &value)) return 106;
    int16_t count = (int16_t)(uint16_t)(uint32_t)value;
    if (count > 100) count = 100;

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    mt_seed((uint64_t)(now.tv_sec % 86400) * 100 + (uint64_t)now.tv_nsec / 10000000);
    for (int i = 0; i < count; ++i) {
        const long double scaled = (long double)mt_next() * 0x1p-64L * 100.0L;
        values[i] = (int16_t)((int)__builtin_rintl(scaled) - 50);
    }

    if (!put(header_x, sizeof header_x - 1)) return 101;
    for (int i = 0; i < count; ++i) {
        if (!put_number(values[i])) return 101;
    }
    if (!put("\r\n", 2) || !put("\r\n", 2) || !put(header_a, sizeof header_a - 1) ||
        !put(explanation, sizeof explanation - 1))
        return 101;
    for (int i = 0; i < count; ++i) {
        if (values[i] % 7 == 0 && !put_number(values[i])) return 101;
    }
    char key;
    (void)!read(0, &key, 1);
    return 0;
}
