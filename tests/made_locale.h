// Locales for the tests, made from the system's locale sources where the
// system has none that this C library can read: a test for a foreign
// architecture under emulation finds the machine's own locale files, which
// are in the machine's byte order.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A locale such as "ru_RU.KOI8-R", "ru_RU.IBM866" or "C.UTF-8", made for the
// tests: the environment entries that select it (LC_ALL, and LOCPATH where it
// was made), or none where it cannot be had.
std::vector<std::string> MadeLocale(const std::string &Name);

// Makes C.UTF-8 the LC_CTYPE of the test process itself; false where it
// cannot be had.
bool UseUtf8Locale();

// A folder of the test process's own for the files it makes, so that runs
// side by side do not write the same files; made at the first use, gone at
// the end.
const std::string &ProcessFolder();

}  // namespace testing_support
