/* Runs a command in a pseudo-terminal of 80 by 25 and types into it, as a
 * user at a terminal would, for the benchmarks of bench/interactive and
 * bench/echo.
 *
 *   pty-drive session PASTE PAIRS RESIZES TRANSCRIPT COMMAND...
 *       the prompt's work: a paste of PASTE bytes and an Esc, PAIRS pairs
 *       of a key and Backspace, "100", RESIZES changes of the width, each
 *       answered before the next; then Enter and, once the output is quiet,
 *       a key; saves every byte the command wrote in TRANSCRIPT.
 *   pty-drive echo KEYS PASTES COMMAND...
 *       types KEYS single keys ("a" and Backspace by turns) and prints the
 *       time from each to the first byte of its echo, in microseconds, as
 *       "key N"; then PASTES times a paste of 126 characters, printing
 *       "paste N" for the time to the echo of its last character, with an
 *       Esc after each (run it with ESCDELAY=0).
 */
#define _GNU_SOURCE
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

struct session {
    int master;
    pid_t child;
    char seen[1 << 20];
    size_t length;
    long long sent; /* when the last keys went, on the monotonic clock */
};
static struct session sessions[1];

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* Reads what the command wrote within timeout_ms; 0 when nothing came. */
static ssize_t take_output(struct session *s, int timeout_ms) {
    struct pollfd waiting = {s->master, POLLIN, 0};
    if (poll(&waiting, 1, timeout_ms) <= 0) return 0;
    char chunk[4096];
    const ssize_t count = read(s->master, chunk, sizeof chunk);
    if (count <= 0) return -1;
    if (s->length + (size_t)count <= sizeof s->seen) {
        memcpy(s->seen + s->length, chunk, (size_t)count);
        s->length += (size_t)count;
    }
    return count;
}

static void wait_for(struct session *s, const char *text) {
    while (memmem(s->seen, s->length, text, strlen(text)) == NULL) {
        if (take_output(s, 5000) <= 0) {
            fprintf(stderr, "pty-drive: \"%s\" never came\n", text);
            exit(2);
        }
    }
}

static void wait_for_quiet(struct session *s, int quiet_ms) {
    while (take_output(s, quiet_ms) > 0) {
    }
}

static void type(struct session *s, const char *keys, size_t length) {
    s->sent = now_ns();
    if (write(s->master, keys, length) != (ssize_t)length) exit(2);
}

static void start(struct session *s, char **command) {
    struct winsize size = {25, 80, 0, 0};
    int slave = -1;
    if (openpty(&s->master, &slave, NULL, NULL, &size) != 0) exit(2);
    s->child = fork();
    if (s->child == 0) {
        close(s->master);
        login_tty(slave);
        execvp(command[0], command);
        _exit(127);
    }
    close(slave);
}

/* Waits for output, then until it has been quiet for quiet_ms. */
static void wait_for_answer(struct session *s, int quiet_ms) {
    if (take_output(s, 10000) <= 0) {
        fprintf(stderr, "pty-drive: no answer\n");
        exit(2);
    }
    wait_for_quiet(s, quiet_ms);
}

static int finish(struct session *s) {
    int status = 0;
    while (take_output(s, 100) >= 0 && waitpid(s->child, &status, WNOHANG) == 0) {
    }
    waitpid(s->child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static const char prompt[] = "X:= ";

/* The prompt's work in one run, each part answered before the next is
 * typed: a paste of PASTE bytes ("a"s, in one write) and an Esc; PAIRS key
 * pairs, "a" and Backspace; "100"; RESIZES changes of the width, 79 and 80
 * columns by turns; then Enter, and a key once the output is quiet. */
static int session(int paste, int pairs, int resizes, const char *transcript, char **command) {
    struct session *s = &sessions[0];
    start(s, command);
    wait_for(s, prompt);
    wait_for_quiet(s, 100);
    if (paste > 0) {
        char *bytes = malloc((size_t)paste);
        if (bytes == NULL) return 2;
        memset(bytes, 'a', (size_t)paste);
        type(s, bytes, (size_t)paste);
        free(bytes);
        wait_for_answer(s, 300);
        type(s, "\x1b", 1);
        wait_for_answer(s, 100);
    }
    for (int pair = 0; pair < pairs; ++pair) {
        type(s, "a", 1);
        wait_for_answer(s, 20);
        type(s, "\x7f", 1);
        wait_for_answer(s, 20);
    }
    type(s, "100", 3);
    wait_for_answer(s, 100);
    for (int resize = 0; resize < resizes; ++resize) {
        struct winsize size = {25, resize % 2 == 0 ? 79 : 80, 0, 0};
        if (ioctl(s->master, TIOCSWINSZ, &size) != 0) return 2;
        wait_for_answer(s, 50);
    }
    type(s, "\r", 1);
    wait_for_quiet(s, 300);
    type(s, "k", 1);
    const int status = finish(s);
    FILE *saved = fopen(transcript, "wb");
    if (saved == NULL || fwrite(s->seen, 1, s->length, saved) != s->length || fclose(saved) != 0) return 2;
    return status;
}

/* Keys, then the time until the output holds mark (any byte where mark is
 * 0), printed as "KIND MICROSECONDS". */
static void timed(struct session *s, const char *keys, size_t length, char mark, const char *kind) {
    const size_t before = s->length;
    type(s, keys, length);
    for (;;) {
        if (take_output(s, 5000) <= 0) exit(2);
        if (mark == 0 ? s->length > before : memchr(s->seen + before, mark, s->length - before) != NULL) break;
    }
    printf("%s %lld\n", kind, (now_ns() - s->sent) / 1000);
    wait_for_quiet(s, 5);
}

static int echo(int keys, int pastes, char **command) {
    struct session *s = &sessions[0];
    start(s, command);
    wait_for(s, prompt);
    wait_for_quiet(s, 100);
    for (int key = 0; key < keys; ++key) timed(s, key % 2 == 0 ? "a" : "\x7f", 1, 0, "key");
    char paste[126];
    memset(paste, 'a', sizeof paste);
    paste[sizeof paste - 1] = 'Z';
    for (int round = 0; round < pastes; ++round) {
        timed(s, paste, sizeof paste, 'Z', "paste");
        type(s, "\x1b", 1);
        wait_for_quiet(s, 20);
    }
    kill(s->child, SIGTERM);
    finish(s);
    return 0;
}

int main(int argc, char **argv) {
    if (argc > 6 && strcmp(argv[1], "session") == 0)
        return session(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5], argv + 6);
    if (argc > 4 && strcmp(argv[1], "echo") == 0) return echo(atoi(argv[2]), atoi(argv[3]), argv + 4);
    fprintf(stderr,
            "usage: pty-drive session PASTE PAIRS RESIZES TRANSCRIPT COMMAND... | "
            "pty-drive echo KEYS PASTES COMMAND...\n");
    return 2;
}
