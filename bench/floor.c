/* The least a piped run with a length of 100 can cost: the same writes as
 * array-exercise makes (one per statement), with LC_CTYPE loaded and the same
 * shared libraries linked, as the program must, and nothing else around them. */
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void put(const char *text, size_t length) { (void)!write(1, text, length); }

int main(void) {
    static const char prompt[] = "Введите длину массива X:= ";
    static const char header_x[] = "Вывод массива X\r\n";
    static const char header_a[] = "Вывод массива A\r\n";
    static const char explanation[] = "Массив А создан из элементов массива X кратных 7\r\n";
    char line[130];
    char field[8];
    int values[100];
    int count = 0;
    int selected = 0;
    struct timespec now;
    unsigned long long state;

    setlocale(LC_CTYPE, "");
    put(prompt, sizeof prompt - 1);
    ssize_t got = read(0, line, sizeof line - 2);
    if (got <= 0) return 106;
    while (got > 0 && (line[got - 1] == '\n' || line[got - 1] == '\r')) --got;
    for (ssize_t i = 0; i < got; ++i) count = count * 10 + (line[i] - '0');
    if (count > 100) count = 100;
    line[got] = '\r';
    line[got + 1] = '\n';
    put(line, (size_t)got + 2);

    clock_gettime(CLOCK_REALTIME, &now);
    state = (unsigned long long)now.tv_sec * 100 + (unsigned long long)now.tv_nsec / 10000000;
    put(header_x, sizeof header_x - 1);
    for (int i = 0; i < count; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        values[i] = (int)((state >> 33) % 101) - 50;
        put(field, (size_t)snprintf(field, sizeof field, "%5d", values[i]));
    }
    put("\r\n", 2);
    put("\r\n", 2);
    put(header_a, sizeof header_a - 1);
    put(explanation, sizeof explanation - 1);
    for (int i = 0; i < count; ++i) {
        if (values[i] % 7 == 0) {
            ++selected;
            put(field, (size_t)snprintf(field, sizeof field, "%5d", values[i]));
        }
    }
    (void)!read(0, line, 1);
    return selected >= 0 ? 0 : 1;
}
