/* Runs a command in a pseudo-terminal of 80 by 25 and types into it, as a
 * user at a terminal would, for the benchmarks of bench/interactive and
 * bench/echo.
 *
 *   pty-drive run TRANSCRIPT COMMAND...
 *       waits for the prompt, types "100" and Enter, waits until the output
 *       has been quiet for 300 ms, types a key, waits for the end, and saves
 *       every byte the command wrote in TRANSCRIPT.
 *   pty-drive echo KEYS PASTES COMMAND...
 *       waits for the prompt, then types KEYS single keys ("a" and Backspace
 *       by turns) and prints the time from each to the first byte of its
 *       echo, in microseconds, a line "key N" each; then PASTES times a
 *       paste of 126 characters, printing "paste N" for the time to the echo
 *       of its last character, and Esc after each (run it with ESCDELAY=0).
 */
#define _GNU_SOURCE
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

static int master = -1;
static char seen[1 << 20];
static size_t seen_length = 0;

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* Reads what the command wrote within timeout_ms; 0 when nothing came. */
static ssize_t take_output(int timeout_ms) {
    struct pollfd waiting = {master, POLLIN, 0};
    if (poll(&waiting, 1, timeout_ms) <= 0) return 0;
    char chunk[4096];
    const ssize_t count = read(master, chunk, sizeof chunk);
    if (count <= 0) return -1;
    if (seen_length + (size_t)count <= sizeof seen) {
        memcpy(seen + seen_length, chunk, (size_t)count);
        seen_length += (size_t)count;
    }
    return count;
}

static void wait_for(const char *text) {
    while (memmem(seen, seen_length, text, strlen(text)) == NULL) {
        if (take_output(5000) <= 0) {
            fprintf(stderr, "pty-drive: \"%s\" never came\n", text);
            exit(2);
        }
    }
}

static void wait_for_quiet(int quiet_ms) {
    while (take_output(quiet_ms) > 0) {
    }
}

static void type(const char *keys, size_t length) {
    if (write(master, keys, length) != (ssize_t)length) exit(2);
}

static pid_t start(char **command) {
    struct winsize size = {25, 80, 0, 0};
    int slave = -1;
    if (openpty(&master, &slave, NULL, NULL, &size) != 0) exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        login_tty(slave);
        execvp(command[0], command);
        _exit(127);
    }
    close(slave);
    return child;
}

static int finish(pid_t child) {
    int status = 0;
    while (take_output(100) >= 0 && waitpid(child, &status, WNOHANG) == 0) {
    }
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static const char prompt[] = "X:= ";

static int run(const char *transcript, char **command) {
    const pid_t child = start(command);
    wait_for(prompt);
    type("100\r", 4);
    wait_for_quiet(300);
    type("k", 1);
    const int status = finish(child);
    FILE *saved = fopen(transcript, "wb");
    if (saved == NULL || fwrite(seen, 1, seen_length, saved) != seen_length || fclose(saved) != 0) return 2;
    return status;
}

static int echo(int keys, int pastes, char **command) {
    const pid_t child = start(command);
    wait_for(prompt);
    wait_for_quiet(100);
    for (int key = 0; key < keys; ++key) {
        const size_t before = seen_length;
        const long long sent = now_ns();
        type(key % 2 == 0 ? "a" : "\x7f", 1);
        while (seen_length == before) take_output(5000);
        printf("key %lld\n", (now_ns() - sent) / 1000);
        wait_for_quiet(5);
    }
    char paste[126];
    memset(paste, 'a', sizeof paste);
    paste[sizeof paste - 1] = 'Z';
    for (int round = 0; round < pastes; ++round) {
        const size_t before = seen_length;
        const long long sent = now_ns();
        type(paste, sizeof paste);
        while (memchr(seen + before, 'Z', seen_length - before) == NULL) take_output(5000);
        printf("paste %lld\n", (now_ns() - sent) / 1000);
        wait_for_quiet(5);
        type("\x1b", 1);
        wait_for_quiet(20);
    }
    kill(child, SIGTERM);
    finish(child);
    return 0;
}

int main(int argc, char **argv) {
    if (argc > 3 && strcmp(argv[1], "run") == 0) return run(argv[2], argv + 3);
    if (argc > 4 && strcmp(argv[1], "echo") == 0) return echo(atoi(argv[2]), atoi(argv[3]), argv + 4);
    fprintf(stderr, "usage: pty-drive run TRANSCRIPT COMMAND... | pty-drive echo KEYS PASTES COMMAND...\n");
    return 2;
}
