/* Runs a command with stdin a stream socket that carries a file's bytes, as
 * an inetd service or a socket-activated unit gets its input, for
 * bench/long-line:
 *     socket-feed FILE COMMAND...
 * Its status is the command's. */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 2;
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 0);
        close(ends[0]);
        close(ends[1]);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    close(ends[1]);
    const int file = open(argv[1], O_RDONLY);
    static char chunk[1 << 16];
    for (ssize_t count; file >= 0 && (count = read(file, chunk, sizeof chunk)) > 0;) {
        for (ssize_t done = 0; done < count;) {
            const ssize_t sent = write(ends[0], chunk + done, (size_t)(count - done));
            if (sent <= 0) break;
            done += sent;
        }
    }
    shutdown(ends[0], SHUT_WR);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
