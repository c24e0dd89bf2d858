// Every I/O status test of the program, as the run-time error report names it:
// "SSSS:OOOO" is the module (0 driver, 1 array module, 2 selection module) and
// the number of the test within it. The values are fixed; reports quote them.
#pragma once

#include <cstdint>

struct InOutSite {
    std::uint16_t Module;  // "SSSS": 0 driver, 1 array module, 2 selection module
    std::uint16_t Check;   // "OOOO": the test's number within its module
};

namespace Sites {
inline constexpr InOutSite HeaderX{0x0000, 0x0001};      // driver: "Вывод массива X"
inline constexpr InOutSite Prompt{0x0001, 0x0001};       // FillArray: the prompt
inline constexpr InOutSite Length{0x0001, 0x0002};       // FillArray: the length and the rest of its line
inline constexpr InOutSite Element{0x0001, 0x0003};      // PrintArray: one element
inline constexpr InOutSite EndOfRowX{0x0002, 0x0001};    // BuildArrayA: the line break after X
inline constexpr InOutSite EmptyRow{0x0002, 0x0002};     // BuildArrayA: the empty row
inline constexpr InOutSite HeaderA{0x0002, 0x0003};      // BuildArrayA: "Вывод массива A"
inline constexpr InOutSite Explanation{0x0002, 0x0004};  // BuildArrayA: "Массив А создан ..."
}  // namespace Sites
