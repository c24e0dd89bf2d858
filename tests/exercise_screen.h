// What a run of the exercise looks like: its texts, and reading the numbers
// back from rows of the screen or lines of a transcript.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline const std::string Prompt = "Введите длину массива X:= ";
inline const std::string HeaderX = "Вывод массива X";
inline const std::string HeaderA = "Вывод массива A";
inline const std::string Explanation = "Массив А создан из элементов массива X кратных 7";

// The numbers of a run of five-column fields; an error text in Problem when
// the text is not exactly such fields.
std::vector<int> Fields(const std::string &Text, std::string &Problem);

std::vector<int> MultiplesOfSeven(const std::vector<int> &Values);

// The characters of a UTF-8 text, each as its bytes; every one of the
// exercise's texts takes one column a character.
std::vector<std::string> Characters(const std::string &Utf8);

// A row as the screen is read back: without its trailing blanks.
std::string WithoutTrailingBlanks(std::string Text);

}  // namespace testing_support
