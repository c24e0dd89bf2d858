// Starting the built program and waiting for it; the environment, terminfo
// entries and escaping that every harness shares.
#include "program_start.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program_run.h"

namespace testing_support {

[[noreturn]] void ExecProgram(const std::vector<std::string> &Env, const std::vector<int> &Blocked) {
    sigset_t Mask;
    sigemptyset(&Mask);
    for (const int Number : Blocked) sigaddset(&Mask, Number);
    sigprocmask(SIG_SETMASK, &Mask, nullptr);
    const rlimit NoCore{0, 0};
    setrlimit(RLIMIT_CORE, &NoCore);  // a death by SIGQUIT leaves no core file behind
    std::vector<char *> Variables;
    Variables.reserve(Env.size() + 1);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): execve takes char *, and does not write through it
    for (const std::string &Entry : Env) Variables.push_back(const_cast<char *>(Entry.c_str()));
    Variables.push_back(nullptr);
    // Another build of the program can be tried against the tests, such as an
    // older one that a new test must fail on.
    const char *Given = std::getenv("ARRAY_EXERCISE_PROGRAM");  // NOLINT(concurrency-mt-unsafe): the child alone
    const char *Program = Given != nullptr ? Given : ARRAY_EXERCISE_PATH;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): as above
    char *const Arguments[] = {const_cast<char *>(Program), nullptr};
    // NOLINTNEXTLINE(clang-analyzer-optin.taint.GenericTaint): the program the tester chose
    execve(Program, Arguments, Variables.data());
    _exit(127);
}

int DecodeStatus(int Raw) {
    if (WIFEXITED(Raw)) return WEXITSTATUS(Raw);
    if (WIFSIGNALED(Raw)) return DiedOfSignal + WTERMSIG(Raw);
    return -1;
}

int Reap(pid_t Child, Clock::time_point Deadline) {
    for (;;) {
        int Raw = 0;
        const pid_t Done = waitpid(Child, &Raw, WNOHANG);
        if (Done == Child) return DecodeStatus(Raw);
        if (Clock::now() > Deadline) {
            kill(Child, SIGKILL);
            waitpid(Child, &Raw, 0);
            return -1;
        }
        usleep(2000);
    }
}

std::string MadeTerminfo(const std::string &Source) {
    static int Made = 0;
    const std::string Folder = ProcessFolder() + "/terminfo-" + std::to_string(++Made);
    std::filesystem::create_directories(Folder);
    const std::string File = Folder + "/entry.src";
    std::ofstream(File) << Source;
    const std::string Command = "tic -x -o '" + Folder + "' '" + File + "' >/dev/null 2>&1";
    return std::system(Command.c_str()) == 0 ? Folder : "";  // NOLINT(cert-env33-c): the test's own command
}

std::vector<std::string> Environment(const std::vector<std::string> &Extra) {
    std::vector<std::string> Env{"PATH=/usr/bin:/bin", "TERM=xterm"};
    static const std::vector<std::string> Utf8 = MadeLocale("C.UTF-8");
    Env.insert(Env.end(), Utf8.begin(), Utf8.end());
    // A sanitized build's reports go where the test run looks for them.
    for (const char *Name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char *Value = std::getenv(Name)) Env.push_back(std::string(Name) + "=" + Value);
    }
    for (const std::string &Entry : Extra) {
        const std::string Name = Entry.substr(0, Entry.find('=') + 1);
        std::erase_if(Env, [&](const std::string &Old) { return Old.starts_with(Name); });
        if (Entry.find('=') != std::string::npos && Entry.back() != '=') Env.push_back(Entry);  // "NAME=" unsets
    }
    return Env;
}

std::string Escaped(const std::string &Bytes) {
    std::string Text;
    for (const char Character : Bytes) {
        const auto Byte = static_cast<unsigned char>(Character);
        if (Byte == '\r') {
            Text += "\\r";
        } else if (Byte == '\n') {
            Text += "\\n\n";
        } else if (Byte == 0x1B) {
            Text += "\\e";
        } else if (Byte < 0x20 || Byte == 0x7F) {
            char Code[8];
            (void)std::snprintf(Code, sizeof Code, "\\x%02X", Byte);
            Text += Code;
        } else {
            Text += Character;
        }
    }
    return Text;
}

}  // namespace testing_support
