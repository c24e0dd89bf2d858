/* The least an interactive run with a length of 100 can cost: what any
 * terminfo program must do (LC_CTYPE loaded, setupterm, the terminal's mode
 * set and put back) and the same bytes as array-exercise wrote in a run of
 * its own, saved in the file named by the argument (see bench/interactive),
 * written as the keys come: the prompt first, then the rest after Enter. */
#include <curses.h>
#include <fcntl.h>
#include <locale.h>
#include <string.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

static char transcript[1 << 16];

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const int saved = open(argv[1], O_RDONLY);
    const ssize_t length = saved < 0 ? -1 : read(saved, transcript, sizeof transcript);
    if (length <= 0) return 2;
    close(saved);

    setlocale(LC_CTYPE, "");
    int error = 0;
    if (setupterm(NULL, STDOUT_FILENO, &error) != OK) return 2;
    struct termios found;
    struct termios keys;
    tcgetattr(STDIN_FILENO, &found);
    keys = found;
    keys.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    keys.c_oflag &= ~(tcflag_t)ONLCR;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);

    /* The prompt ends the first row; the rest comes after the line. */
    const char *prompt_end = strstr(transcript, "X:= ");
    const size_t before_line = prompt_end == NULL ? 0 : (size_t)(prompt_end + 4 - transcript);
    (void)!write(STDOUT_FILENO, transcript, before_line);
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) == 1 && key != '\r' && key != '\n') {
    }
    (void)!write(STDOUT_FILENO, transcript + before_line, (size_t)length - before_line);
    (void)!read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    return 0;
}
