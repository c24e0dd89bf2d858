/* The least a run typed at a terminal can cost (bench/interactive types 100,
 * Enter and a key): C that does the job of array-exercise there, and no
 * more. It keeps the rules the program keeps: a closed standard descriptor
 * held; every signal that ends the program restores the terminal (on an
 * alternate stack), Ctrl-C ends with 255, a stop leaves the terminal as
 * found, and a signal ignored at the start stays ignored; the screen-change
 * signals let through only while waiting; LC_CTYPE and ESCDELAY read;
 * terminfo's entry and the window's width read; the terminal in the
 * program's key mode; each burst of keys waited for with one ppoll, counted
 * with one FIONREAD and read a byte at a time, its echo written once it is
 * used up; the column counted, with a line break of its own at the right
 * edge (xterm defers its wrap); one write per statement after the line;
 * the row ended after the final key; the terminal put back. It writes the
 * bytes the program writes: the same numbers, from the 64-bit Mersenne
 * Twister seeded with the time of day in hundredths of a second, scaled by
 * 100 in the x87's extended precision (long double on amd64) and rounded to
 * even, formatted by hand. Linked with libc and libtinfo alone, as the
 * program is. */
#define _GNU_SOURCE
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static struct termios found, keys;
static char out[8192];
static size_t pending = 0;
static int column = 0, width = 80;
static int16_t values[100];
static char alternate_stack[1 << 16];
static sigset_t waiting;

static uint64_t mt[312];
static int mti;

static void mt_seed(uint64_t seed) {
    mt[0] = seed;
    for (mti = 1; mti < 312; ++mti)
        mt[mti] = 6364136223846793005ULL * (mt[mti - 1] ^ (mt[mti - 1] >> 62)) + (uint64_t)mti;
}

static uint64_t mt_next(void) {
    static const uint64_t mag01[2] = {0, 0xB5026F5AA96619E9ULL};
    const uint64_t upper = 0xFFFFFFFF80000000ULL, lower = 0x7FFFFFFFULL;
    if (mti >= 312) {
        int i;
        uint64_t x;
        for (i = 0; i < 156; ++i) {
            x = (mt[i] & upper) | (mt[i + 1] & lower);
            mt[i] = mt[i + 156] ^ (x >> 1) ^ mag01[x & 1];
        }
        for (; i < 311; ++i) {
            x = (mt[i] & upper) | (mt[i + 1] & lower);
            mt[i] = mt[i - 156] ^ (x >> 1) ^ mag01[x & 1];
        }
        x = (mt[311] & upper) | (mt[0] & lower);
        mt[311] = mt[155] ^ (x >> 1) ^ mag01[x & 1];
        mti = 0;
    }
    uint64_t x = mt[mti++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    return x ^ (x >> 43);
}

static void on_ending(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    struct sigaction action = {0};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, NULL);
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, signal);
    sigprocmask(SIG_UNBLOCK, &raised, NULL);
    raise(signal);
}

static void on_break(int signal) {
    (void)signal;
    (void)!write(STDOUT_FILENO, "^C\r\n", 4);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    _exit(255);
}

static void on_stop(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    struct sigaction action = {0};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, NULL);
    raise(signal);
    action.sa_handler = on_stop;
    sigaction(signal, &action, NULL);
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
}

static void on_change(int signal) { (void)signal; }

/* A handler unless the signal was ignored at the start. */
static void handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action = {0}, was;
    if (sigaction(signal, NULL, &was) != 0 || was.sa_handler == SIG_IGN) return;
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, NULL);
}

static int flush(void) {
    const int done = pending == 0 || write(STDOUT_FILENO, out, pending) == (ssize_t)pending;
    pending = 0;
    return done;
}

static int gather(int byte) {
    out[pending++] = (char)byte;
    return byte;
}

/* Bytes of one column each (UTF-8: a character for each lead byte), with a
 * line break at the right edge. */
static void put(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        out[pending++] = text[i];
        if (((unsigned char)text[i] & 0xC0) == 0x80 || (i + 1 < length && ((unsigned char)text[i + 1] & 0xC0) == 0x80))
            continue;
        if (++column == width) {
            out[pending++] = '\r';
            out[pending++] = '\n';
            column = 0;
        }
    }
}

static void line_break(void) {
    out[pending++] = '\r';
    out[pending++] = '\n';
    column = 0;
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
    put(field, 5);
    return flush();
}

/* The next key's byte: a burst waited for with one ppoll and counted with
 * one FIONREAD, its bytes then read one at a time. */
static int next_byte(void) {
    static int known = 0;
    if (known == 0) {
        if (!flush()) return -1;
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (ppoll(&input, 1, NULL, &waiting) < 0) return -1;
        if (ioctl(STDIN_FILENO, FIONREAD, &known) != 0 || known < 1) known = 1;
    }
    unsigned char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) return -1;
    --known;
    return byte;
}

int main(void) {
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) < 0 || (standard[0].revents | standard[1].revents | standard[2].revents) & POLLNVAL)
        return 2;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 2;
    struct sigaction ignore = {0};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, NULL);
    sigaction(SIGXFSZ, &ignore, NULL);
    handle(SIGINT, on_break, SA_RESTART);
    stack_t stack = {.ss_sp = alternate_stack, .ss_size = sizeof alternate_stack};
    sigaltstack(&stack, NULL);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGCHLD || signal == SIGCONT || signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN ||
            signal == SIGTTOU || signal == SIGURG || signal == SIGWINCH || signal == SIGKILL || signal == SIGPIPE ||
            signal == SIGXFSZ || signal == SIGINT)
            continue;
        handle(signal, on_ending, SA_RESTART | SA_ONSTACK);
    }
    handle(SIGTSTP, on_stop, 0);
    handle(SIGCONT, on_change, 0);
    handle(SIGWINCH, on_change, 0);
    sigset_t changes;
    sigemptyset(&changes);
    sigaddset(&changes, SIGWINCH);
    sigaddset(&changes, SIGCONT);
    sigprocmask(SIG_BLOCK, &changes, &waiting);
    sigdelset(&waiting, SIGWINCH);
    sigdelset(&waiting, SIGCONT);

    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) return 2;
    (void)getenv("ESCDELAY");
    int error = 0;
    use_env(FALSE);
    if (setupterm(NULL, STDOUT_FILENO, &error) != OK) return 2;
    const char *clear = tigetstr("clear");
    (void)tigetstr("cub1"), (void)tigetstr("el"), (void)tigetstr("hpa"), (void)tigetstr("cuf"), (void)tigetstr("cr");
    (void)tigetstr("cuu"), (void)tigetflag("am"), (void)tigetflag("xenl"), (void)tigetnum("cols");
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
    tcgetattr(STDIN_FILENO, &found);
    keys = found;
    keys.c_lflag &= ~(tcflag_t)(ICANON | IEXTEN | ECHO | ECHONL);
    keys.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    keys.c_oflag &= ~(tcflag_t)ONLCR;
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);

    static const char prompt[] = "Введите длину массива X:= ";
    static const char header_x[] = "Вывод массива X";
    static const char header_a[] = "Вывод массива A";
    static const char explanation[] = "Массив А создан из элементов массива X кратных 7";
    tputs(clear, 1, gather);
    tputs(clear, 1, gather);
    if (!flush()) return 101;
    put(prompt, sizeof prompt - 1);
    if (!flush()) return 101;

    int count = 0;
    for (int byte; (byte = next_byte()) != '\r';) {
        if (byte < 0) return 100;
        if (byte >= '0' && byte <= '9' && count < 1000) {
            count = count * 10 + (byte - '0');
            const char digit = (char)byte;
            put(&digit, 1);
        }
    }
    line_break();
    if (!flush()) return 101;
    if (count > 100) count = 100;

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    mt_seed((uint64_t)(now.tv_sec % 86400) * 100 + (uint64_t)now.tv_nsec / 10000000);
    for (int i = 0; i < count; ++i) {
        const long double scaled = (long double)mt_next() * 0x1p-64L * 100.0L;
        values[i] = (int16_t)((int)__builtin_rintl(scaled) - 50);
    }

    put(header_x, sizeof header_x - 1);
    line_break();
    if (!flush()) return 101;
    for (int i = 0; i < count; ++i) {
        if (!put_number(values[i])) return 101;
    }
    line_break();
    if (!flush()) return 101;
    line_break();
    if (!flush()) return 101;
    put(header_a, sizeof header_a - 1);
    line_break();
    if (!flush()) return 101;
    put(explanation, sizeof explanation - 1);
    line_break();
    if (!flush()) return 101;
    for (int i = 0; i < count; ++i) {
        if (values[i] % 7 == 0 && !put_number(values[i])) return 101;
    }
    (void)next_byte();
    if (column != 0) line_break();
    flush();
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    return 0;
}
