/* The least the echo at the prompt can cost, for bench/echo: C that keeps
 * the rules array-exercise keeps at a terminal, and no more. The terminal in
 * the program's key mode; each burst of keys waited for with one ppoll that
 * lets the screen-change signals through, counted with one FIONREAD, and
 * read a byte at a time (no byte past the line may be taken); its echo
 * gathered and written in one write once the burst is used up: a character
 * as itself, Backspace as terminfo's cub1 and el, Esc as cr and el.
 * Linked with libc and libtinfo alone, as array-exercise is. */
#define _GNU_SOURCE
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

static char gathered[8192];
static size_t pending = 0;

static int gather(int byte) {
    if (pending < sizeof gathered) gathered[pending++] = (char)byte;
    return byte;
}

static void put(const char *capability) {
    if (capability != NULL && capability != (char *)-1) tputs(capability, 1, gather);
}

int main(void) {
    int error = 0;
    if (setupterm(NULL, STDOUT_FILENO, &error) != OK) return 2;
    const char *cub1 = tigetstr("cub1"), *el = tigetstr("el"), *cr = tigetstr("cr");
    struct termios found, keys;
    tcgetattr(STDIN_FILENO, &found);
    keys = found;
    keys.c_lflag &= ~(tcflag_t)(ICANON | IEXTEN | ECHO | ECHONL);
    keys.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    keys.c_oflag &= ~(tcflag_t)ONLCR;
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    sigset_t changes, waiting;
    sigemptyset(&changes);
    sigaddset(&changes, SIGWINCH);
    sigaddset(&changes, SIGCONT);
    sigprocmask(SIG_BLOCK, &changes, &waiting);
    sigdelset(&waiting, SIGWINCH);
    sigdelset(&waiting, SIGCONT);

    if (write(STDOUT_FILENO, "X:= ", 4) != 4) return 101;
    int known = 0;
    for (;;) {
        if (known == 0) {
            if (pending > 0 && write(STDOUT_FILENO, gathered, pending) != (ssize_t)pending) return 101;
            pending = 0;
            struct pollfd input = {STDIN_FILENO, POLLIN, 0};
            if (ppoll(&input, 1, NULL, &waiting) < 0) continue;
            if (ioctl(STDIN_FILENO, FIONREAD, &known) != 0 || known < 1) known = 1;
        }
        unsigned char byte;
        if (read(STDIN_FILENO, &byte, 1) != 1) break;
        --known;
        if (byte == 0x7F) {
            put(cub1);
            put(el);
        } else if (byte == 0x1B) {
            put(cr);
            put(el);
        } else if (byte >= 0x20) {
            gather(byte);
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    return 0;
}
