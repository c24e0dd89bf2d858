/* Runs a command in a pseudo-terminal of 80 by 25 and types into it, as a
 * user at a terminal would, for the benchmarks of bench/interactive and
 * bench/echo.
 *
 *   pty-drive run TRANSCRIPT COMMAND...
 *       waits for the prompt, types "100" and Enter, waits until the output
 *       has been quiet for 300 ms, types a key, waits for the end, and saves
 *       every byte the command wrote in TRANSCRIPT.
 *   pty-drive session PASTE PAIRS RESIZES TRANSCRIPT COMMAND...
 *       the prompt's work: a paste of PASTE bytes and an Esc, PAIRS pairs
 *       of a key and Backspace, "100", RESIZES changes of the width, each
 *       answered before the next; then Enter and a key; saves the output
 *       in TRANSCRIPT.
 *   pty-drive echo KEYS PASTES COMMAND... -- COMMAND...
 *       runs both commands side by side, each in a terminal of its own, and
 *       waits for their prompts; then types KEYS single keys ("a" and
 *       Backspace by turns) into both at once, the first and the second
 *       typed first by turns, and prints the time from each key to the
 *       first byte of its echo, in microseconds, a line "key 1 N" for the
 *       first command and "key 2 N" for the second; then PASTES times a
 *       paste of 126 characters, printing "paste 1 N" and "paste 2 N" for
 *       the time to the echo of its last character, and Esc after each (run
 *       it with ESCDELAY=0).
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
static struct session sessions[2];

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

static int run(const char *transcript, char **command) {
    struct session *s = &sessions[0];
    start(s, command);
    wait_for(s, prompt);
    type(s, "100\r", 4);
    wait_for_quiet(s, 300);
    type(s, "k", 1);
    const int status = finish(s);
    FILE *saved = fopen(transcript, "wb");
    if (saved == NULL || fwrite(s->seen, 1, s->length, saved) != s->length || fclose(saved) != 0) return 2;
    return status;
}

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

/* Keys into both sessions at once, the one numbered first by turns; then
 * the time to the echo in each that holds mark (any byte where mark is 0). */
static void both(int first, const char *keys, size_t length, char mark, const char *kind) {
    size_t before[2];
    long long echoed[2] = {0, 0};
    for (int i = 0; i < 2; ++i) before[i] = sessions[i].length;
    type(&sessions[first], keys, length);
    type(&sessions[1 - first], keys, length);
    while (echoed[0] == 0 || echoed[1] == 0) {
        struct pollfd waiting[2] = {{sessions[0].master, POLLIN, 0}, {sessions[1].master, POLLIN, 0}};
        if (poll(waiting, 2, 5000) <= 0) exit(2);
        for (int i = 0; i < 2; ++i) {
            if (echoed[i] != 0 || waiting[i].revents == 0) continue;
            if (take_output(&sessions[i], 0) < 0) exit(2);
            const size_t from = before[i];
            const int seen = mark == 0 ? sessions[i].length > from
                                       : memchr(sessions[i].seen + from, mark, sessions[i].length - from) != NULL;
            if (seen) echoed[i] = now_ns();
        }
    }
    for (int i = 0; i < 2; ++i) printf("%s %d %lld\n", kind, i + 1, (echoed[i] - sessions[i].sent) / 1000);
    for (int i = 0; i < 2; ++i) wait_for_quiet(&sessions[i], 5);
}

static int echo(int keys, int pastes, char **first, char **second) {
    start(&sessions[0], first);
    start(&sessions[1], second);
    for (int i = 0; i < 2; ++i) {
        wait_for(&sessions[i], prompt);
        wait_for_quiet(&sessions[i], 100);
    }
    for (int key = 0; key < keys; ++key) both(key % 2, key / 2 % 2 == 0 ? "a" : "\x7f", 1, 0, "key");
    char paste[126];
    memset(paste, 'a', sizeof paste);
    paste[sizeof paste - 1] = 'Z';
    for (int round = 0; round < pastes; ++round) {
        both(round % 2, paste, sizeof paste, 'Z', "paste");
        for (int i = 0; i < 2; ++i) {
            type(&sessions[i], "\x1b", 1);
            wait_for_quiet(&sessions[i], 20);
        }
    }
    for (int i = 0; i < 2; ++i) {
        kill(sessions[i].child, SIGTERM);
        finish(&sessions[i]);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc > 3 && strcmp(argv[1], "run") == 0) return run(argv[2], argv + 3);
    if (argc > 6 && strcmp(argv[1], "session") == 0)
        return session(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5], argv + 6);
    if (argc > 6 && strcmp(argv[1], "echo") == 0) {
        char **second = argv + 4;
        while (*second != NULL && strcmp(*second, "--") != 0) ++second;
        if (*second == NULL || second[1] == NULL) return 2;
        *second++ = NULL;
        return echo(atoi(argv[2]), atoi(argv[3]), argv + 4, second);
    }
    fprintf(stderr,
            "usage: pty-drive run TRANSCRIPT COMMAND... | pty-drive echo KEYS PASTES COMMAND... -- COMMAND...\n");
    return 2;
}
