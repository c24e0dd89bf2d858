// The array exercise: the length of X from the keyboard, X filled at random and
// printed, its multiples of seven gathered into A and printed, then one key.
#include <cstdint>

#include "array_io.h"
#include "array_types.h"
#include "console.h"
#include "selection.h"

namespace {
IntArray X{};
std::int16_t CountX = 0;
constexpr const char *HeaderX = "Вывод массива X";
}  // namespace

int main() {
    StartConsole();
    // The driver clears the screen, and FillArray clears it again for its
    // own part; both clears go out in the one write of the prompt.
    ClearScreen();
    FillArray(CountX, X);
    WriteText(HeaderX);
    WriteLineBreak();
    CheckInOut(Sites::HeaderX);
    PrintArray(CountX, X);
    BuildArrayA(CountX, X);
    WaitForKey();
    EndProgram(0);
}
