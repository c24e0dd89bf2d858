#include "selection.h"

#include "array_io.h"
#include "console.h"

IntArray A{};

namespace {
constexpr const char *HeaderA = "Вывод массива A";
constexpr const char *Explanation = "Массив А создан из элементов массива X кратных 7";
}  // namespace

void BuildArrayA(const std::int16_t &Count, const IntArray &Values) {
    WriteLineBreak();
    CheckInOut(Sites::EndOfRowX);
    WriteLineBreak();
    CheckInOut(Sites::EmptyRow);
    WriteText(HeaderA);
    WriteLineBreak();
    CheckInOut(Sites::HeaderA);
    WriteText(Explanation);
    WriteLineBreak();
    CheckInOut(Sites::Explanation);

    std::int16_t CountA = 0;
    // The count is read once, before the loop: passed by reference, it could
    // be an element of A, which the loop writes.
    const std::int16_t Bound = Count;
    for (std::int16_t i = 1; i <= Bound; ++i) {
        if (Values[i - 1] % 7 == 0) {
            A[CountA] = Values[i - 1];
            ++CountA;
        }
    }
    PrintArray(CountA, A);
}
