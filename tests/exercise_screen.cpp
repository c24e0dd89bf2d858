/*
 * Turns printed text back into values a test can compare; the functions share no state, and a
 * parsing error comes back as text beside the numbers.
 */
#include "exercise_screen.h"

#include <cstdlib>

namespace testing_support {

std::vector<int> Fields(const std::string &Text, std::string &Problem) {
    std::vector<int> Values;
    if (Text.size() % 5 != 0) Problem = "not a whole number of fields: \"" + Text + "\"";
    for (std::size_t Start = 0; Start + 5 <= Text.size(); Start += 5) {
        const std::string Field = Text.substr(Start, 5);
        const std::size_t Digits = Field.find_first_not_of(' ');
        char *End = nullptr;
        const long Value = Digits == std::string::npos ? 0 : std::strtol(Field.c_str() + Digits, &End, 10);
        // The number must end in the fifth column: "   14" passes, while "14   " stops early and
        // is reported, yet 14 is still pushed.
        if (Digits == std::string::npos || End != Field.c_str() + 5) Problem = "not a number field: \"" + Field + "\"";
        Values.push_back(static_cast<int>(Value));
    }
    return Values;
}

std::vector<int> MultiplesOfSeven(const std::vector<int> &Values) {
    std::vector<int> Selected;
    for (const int Value : Values) {
        if (Value % 7 == 0) Selected.push_back(Value);
    }
    return Selected;
}

std::vector<std::string> Characters(const std::string &Utf8) {
    std::vector<std::string> Result;
    for (std::size_t Start = 0; Start < Utf8.size();) {
        std::size_t Length = 1;
        // Bytes of the form 10xxxxxx continue a character, so the four bytes of "Вы" give two
        // entries.
        while (Start + Length < Utf8.size() && (static_cast<unsigned char>(Utf8[Start + Length]) & 0xC0) == 0x80)
            ++Length;
        Result.push_back(Utf8.substr(Start, Length));
        Start += Length;
    }
    return Result;
}

std::string WithoutTrailingBlanks(std::string Text) {
    // For an empty or all-blank text npos + 1 wraps to 0, and everything is erased.
    Text.erase(Text.find_last_not_of(' ') + 1);
    return Text;
}

}  // namespace testing_support
