/* The least a run typed at a terminal can cost: C that does the job of
 * array-exercise at its prompt and after it, and no more, for what
 * bench/pty-drive.c types (a paste and Esc, pairs of a key and Backspace,
 * "100", changes of the window's width, Enter and a key). It keeps the
 * rules the program keeps: a closed standard descriptor held; the handlers
 * set within one blocked mask, each once with the old action returned and
 * an ignored one put back (a fault's kept); every signal that ends the
 * program restores the terminal (on an alternate stack), Ctrl-C ends with
 * 255, a stop leaves the terminal as found; the screen-change signals let
 * through only while waiting; LC_CTYPE and ESCDELAY read; terminfo's entry
 * and the window's width read; the terminal in the program's key mode, set
 * only in the foreground; each burst of keys waited for with one ppoll,
 * counted with one FIONREAD and read a byte at a time, its echo written
 * once the burst is used up. The line holds 126 characters (the ones past
 * them are refused); Backspace and Esc erase with cub1 or hpa, el and cuu,
 * row by row; a change of the width repaints from home (home, el, the
 * prompt and the line, ed). Columns are counted and rows wrap as the
 * terminal wraps them (am, xenl): a wrap the terminal defers is made with
 * " \b" before a wait or a control and with CR LF where a line ends. One
 * write a statement after the line; the row ended after the final key; the
 * terminal put back. It writes the bytes the program writes: the same
 * numbers, from the 64-bit Mersenne Twister seeded with the time of day in
 * hundredths of a second, scaled by 100 in the x87's extended precision
 * (long double on amd64) and rounded to even, formatted by hand. The
 * characters typed are printable ASCII, and the line is never taller than
 * the screen. Linked with libc and libtinfo alone, as the program is. */
#define _GNU_SOURCE
#include <curses.h>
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
static int width = 80, column = 0, row = 0, wrap_pending = 0;
static const char *home, *el, *ed, *cub1, *hpa, *cuu;
static int am, xenl;
static char line[126];
static int length = 0;
static int16_t values[100];
static char alternate_stack[1 << 16];
static sigset_t waiting;
static volatile sig_atomic_t resized = 0;

/* MT19937-64, each word twisted as it is used: a run takes at most a
 * hundred numbers, all from the first half of the state. */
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

static void on_continue(int signal) { (void)signal; }
static void on_resize(int signal) {
    (void)signal;
    resized = 1;
}

/* Sets the handler, and puts an ignored signal's action back unless it is
 * a fault. */
static void handle(int signal, void (*handler)(int), int flags, int fault) {
    struct sigaction action = {0}, was;
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = flags;
    if (sigaction(signal, &action, &was) == 0 && was.sa_handler == SIG_IGN && !fault) sigaction(signal, &was, NULL);
}

static int flush(void) {
    const int done = pending == 0 || write(STDOUT_FILENO, out, pending) == (ssize_t)pending;
    pending = 0;
    return done;
}

static void append(const char *bytes, size_t count) {
    memcpy(out + pending, bytes, count);
    pending += count;
}

static int gather(int byte) {
    out[pending++] = (char)byte;
    return byte;
}

/* A wrap the terminal deferred, made where the cursor is counted. */
static void settle(int line_ends) {
    if (!wrap_pending) return;
    wrap_pending = 0;
    append(line_ends ? "\r\n" : " \b", 2);
}

/* A control string: through tputs where it asks for padding, else as it is,
 * which is what tputs would write. */
static void put_string(const char *string) {
    if (strstr(string, "$<") != NULL) {
        tputs(string, 1, gather);
        return;
    }
    const size_t count = strlen(string);
    memcpy(out + pending, string, count);
    pending += count;
}

static void cap(const char *capability) {
    settle(0);
    put_string(capability);
}

static void cap_at(const char *capability, int parameter) {
    settle(0);
    put_string(tiparm(capability, parameter));
}

/* UTF-8 text of one column a character. */
static void put(const char *text, size_t count) {
    if (count > 0) wrap_pending = 0; /* the terminal wraps for the character that comes */
    for (size_t i = 0; i < count; ++i) {
        out[pending++] = text[i];
        if (i + 1 < count && ((unsigned char)text[i + 1] & 0xC0) == 0x80) continue;
        if (++column < width) continue;
        if (!am) append("\r\n", 2);
        wrap_pending = am && xenl;
        column = 0;
        ++row;
    }
}

static void line_break(void) {
    settle(1);
    append("\r\n", 2);
    column = 0;
    ++row;
}

static void move_to_column(int to) {
    if (to == column) return;
    if (to == column - 1)
        cap(cub1);
    else
        cap_at(hpa, to);
    column = to;
}

static const char prompt[] = "Введите длину массива X:= ";
enum { prompt_columns = 26 };

/* Erases the line from its character first on. */
static void erase_from(int first) {
    if (first < 0 || first >= length) return;
    const int at = prompt_columns + first;
    while (row > at / width) {
        move_to_column(0);
        cap(el);
        cap_at(cuu, 1);
        --row;
    }
    move_to_column(at % width);
    cap(el);
    length = first;
}

static void repaint(void) {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
    cap(home);
    cap(el);
    column = row = 0;
    wrap_pending = 0;
    put(prompt, sizeof prompt - 1);
    put(line, (size_t)length);
    cap(ed);
}

/* The next key's byte, or -1: a burst waited for with one ppoll and counted
 * with one FIONREAD, its bytes then read one at a time. A change of the
 * width is repainted before the wait goes on. */
static int next_byte(void) {
    static int known = 0;
    while (known == 0) {
        settle(0);
        if (!flush()) return -1;
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (ppoll(&input, 1, NULL, &waiting) < 0) {
            if (resized) {
                resized = 0;
                repaint();
            }
            continue;
        }
        if (ioctl(STDIN_FILENO, FIONREAD, &known) != 0 || known < 1) known = 1;
    }
    unsigned char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) return -1;
    --known;
    return byte;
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

static int put_line(const char *text, size_t count) {
    put(text, count);
    line_break();
    return flush();
}

/* The number the line starts with, as the program reads it: digits here. */
static int line_value(void) {
    int value = 0;
    for (int i = 0; i < length && line[i] >= '0' && line[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (line[i] - '0');
    return value;
}

int main(void) {
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) < 0 || (standard[0].revents | standard[1].revents | standard[2].revents) & POLLNVAL)
        return 2;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 2;
    sigset_t every, before;
    sigfillset(&every);
    sigprocmask(SIG_SETMASK, &every, &before);
    struct sigaction ignore = {0};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, NULL);
    sigaction(SIGXFSZ, &ignore, NULL);
    handle(SIGINT, on_break, SA_RESTART, 0);
    stack_t stack = {.ss_sp = alternate_stack, .ss_size = sizeof alternate_stack};
    sigaltstack(&stack, NULL);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGCHLD || signal == SIGCONT || signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN ||
            signal == SIGTTOU || signal == SIGURG || signal == SIGWINCH || signal == SIGKILL || signal == SIGPIPE ||
            signal == SIGXFSZ || signal == SIGINT || (signal > SIGSYS && signal < SIGRTMIN))
            continue;
        const int fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
        handle(signal, on_ending, SA_RESTART | SA_ONSTACK, fault);
    }
    handle(SIGTSTP, on_stop, 0, 0);
    handle(SIGTTIN, on_stop, 0, 0);
    handle(SIGTTOU, on_stop, 0, 0);
    handle(SIGCONT, on_continue, 0, 1);
    handle(SIGWINCH, on_resize, 0, 1);
    waiting = before;
    sigset_t running = before;
    sigaddset(&running, SIGWINCH);
    sigaddset(&running, SIGCONT);
    sigdelset(&waiting, SIGWINCH);
    sigdelset(&waiting, SIGCONT);
    sigprocmask(SIG_SETMASK, &running, NULL);

    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) return 2;
    (void)getenv("ESCDELAY");
    int error = 0;
    use_env(FALSE);
    if (setupterm(NULL, STDOUT_FILENO, &error) != OK) return 2;
    const char *clear = tigetstr("clear");
    home = tigetstr("home");
    el = tigetstr("el");
    ed = tigetstr("ed");
    cub1 = tigetstr("cub1");
    hpa = tigetstr("hpa");
    cuu = tigetstr("cuu");
    am = tigetflag("am") > 0;
    xenl = tigetflag("xenl") > 0;
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
    tcgetattr(STDIN_FILENO, &found);
    keys = found;
    keys.c_lflag &= ~(tcflag_t)(ICANON | IEXTEN | ECHO | ECHONL);
    keys.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    keys.c_oflag &= ~(tcflag_t)ONLCR;
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        sigset_t stops, kept;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTTOU);
        sigprocmask(SIG_BLOCK, &stops, &kept);
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
        sigprocmask(SIG_SETMASK, &kept, NULL);
    }

    put_string(clear);
    put_string(clear);
    put(prompt, sizeof prompt - 1);
    if (!flush()) return 101;
    for (int byte; (byte = next_byte()) != '\r';) {
        if (byte < 0) return 100;
        if (byte == 0x7F) {
            erase_from(length - 1);
        } else if (byte == 0x1B) {
            erase_from(0);
        } else if (byte >= 0x20 && byte < 0x7F && length < (int)sizeof line) {
            line[length++] = (char)byte;
            put(&line[length - 1], 1);
        }
    }
    line_break();
    if (!flush()) return 101;
    int count = line_value();
    if (count > 100) count = 100;

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    mt_seed((uint64_t)(now.tv_sec % 86400) * 100 + (uint64_t)now.tv_nsec / 10000000);
    for (int i = 0; i < count; ++i) {
        const long double scaled = (long double)mt_next() * 0x1p-64L * 100.0L;
        values[i] = (int16_t)((int)__builtin_rintl(scaled) - 50);
    }

    static const char header_x[] = "Вывод массива X";
    static const char header_a[] = "Вывод массива A";
    static const char explanation[] = "Массив А создан из элементов массива X кратных 7";
    if (!put_line(header_x, sizeof header_x - 1)) return 101;
    for (int i = 0; i < count; ++i) {
        if (!put_number(values[i])) return 101;
    }
    line_break();
    if (!flush()) return 101;
    line_break();
    if (!flush()) return 101;
    if (!put_line(header_a, sizeof header_a - 1) || !put_line(explanation, sizeof explanation - 1)) return 101;
    for (int i = 0; i < count; ++i) {
        if (values[i] % 7 == 0 && !put_number(values[i])) return 101;
    }
    settle(1);
    (void)next_byte();
    if (column != 0) line_break();
    flush();
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    return 0;
}
