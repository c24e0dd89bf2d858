#include "made_locale.h"

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

const std::string &ProcessFolder() {
    static const std::string Made = [] {
        std::string Path =
            std::filesystem::temp_directory_path() / ("array-exercise-tests-" + std::to_string(getpid()));
        std::filesystem::create_directories(Path);
        static const std::string Removed = Path;
        (void)std::atexit([] { std::filesystem::remove_all(Removed); });
        return Path;
    }();
    return Made;
}

namespace {

// Whether this C library reads the locale from the system's files.
bool SystemHas(const std::string &Name) {
    const std::string Before = std::setlocale(LC_CTYPE, nullptr);
    const bool Found = std::setlocale(LC_CTYPE, Name.c_str()) != nullptr;
    (void)std::setlocale(LC_CTYPE, Before.c_str());
    return Found;
}

}  // namespace

std::vector<std::string> MadeLocale(const std::string &Name) {
    if (Name == "C.UTF-8" && SystemHas(Name)) return {"LC_ALL=" + Name};
    const std::string Path = ProcessFolder() + "/" + Name;
    // A made locale is its files: localedef leaves an empty folder behind
    // where it cannot make one (no locale sources), which is none.
    if (!std::filesystem::exists(Path + "/LC_CTYPE")) {
        const std::size_t Dot = Name.find('.');
        if (Dot == std::string::npos) return {};
        std::filesystem::remove_all(Path);
        // The C library reads locale files in its own byte order.
        const char *Order = std::endian::native == std::endian::big ? " --big-endian" : " --little-endian";
        const std::string Command = "localedef -c" + std::string(Order) + " -i " + Name.substr(0, Dot) + " -f " +
                                    Name.substr(Dot + 1) + " '" + Path + "' >/dev/null 2>&1";
        // NOLINTNEXTLINE(cert-env33-c): the test's own command
        const int Status = std::system(Command.c_str());
        // localedef -c makes a locale despite warnings, and says so with 1.
        const bool Made = Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) <= 1 &&
                          std::filesystem::exists(Path + "/LC_CTYPE");
        if (!Made) {
            std::filesystem::remove_all(Path);
            return {};
        }
    }
    return {"LC_ALL=" + Name, "LOCPATH=" + ProcessFolder()};
}

bool UseUtf8Locale() {
    for (const std::string &Entry : MadeLocale("C.UTF-8")) {
        if (Entry.starts_with("LOCPATH="))
            setenv("LOCPATH", Entry.substr(8).c_str(), 1);  // NOLINT(concurrency-mt-unsafe): before any thread starts
    }
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

}  // namespace testing_support
