/* The floor of bench/echo: a terminal in raw mode, each byte read on its own
 * and written straight back, until the terminal goes away or a signal ends it. */
#include <termios.h>
#include <unistd.h>

int main(void) {
    struct termios mode;
    tcgetattr(STDIN_FILENO, &mode);
    cfmakeraw(&mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) == 1) {
        if (write(STDOUT_FILENO, &byte, 1) != 1) return 1;
    }
    return 0;
}
