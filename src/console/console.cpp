// The console services: the I/O status, which the parts below report to and
// only this facade records, and the choice between the line editor on a
// terminal and plain lines from a pipe or file.
#include "console.h"

#include <sys/random.h>
#include <unistd.h>

#include <clocale>
#include <ctime>

#include "console/byte_input.h"
#include "console/charset.h"
#include "console/coverage.h"
#include "console/formatters.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/output_buffer.h"
#include "console/plain_lines.h"
#include "console/random.h"
#include "console/screen.h"
#include "console/terminal_mode.h"

namespace {

int InOutStatus = 0;
bool KeyboardIsTerminal = false;
bool ScreenIsTerminal = false;
bool TypingShownElsewhere = false;  // see console::TypingShownElsewhere: its lines are read as it gives them

bool EditorInUse() { return KeyboardIsTerminal && ScreenIsTerminal && !TypingShownElsewhere; }

console::LineShown HowLinesAreShown() {
    return TypingShownElsewhere ? console::LineShown::ShownElsewhere : console::LineShown::Echoed;
}

bool Failed() { return InOutStatus != 0; }

// A seed that differs from run to run where the clock of the day cannot be
// read: the system's randomness, or where even that fails (a kernel or a
// filter without getrandom), the moment on the monotonic clock and the
// process's number.
std::uint64_t SeedWithoutTheClock() {
    std::uint64_t Seed = 0;
    if (getrandom(&Seed, sizeof Seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof Seed)) return Seed;
    timespec Since{};
    (void)clock_gettime(CLOCK_MONOTONIC, &Since);
    Seed = static_cast<std::uint64_t>(Since.tv_sec) * 1'000'000'000U + static_cast<std::uint64_t>(Since.tv_nsec);
    return Seed ^ (static_cast<std::uint64_t>(getpid()) << 40U);
}

// Flushes (console::Flush), and records a failed write as the I/O status 101.
bool FlushRecordingAFailure() {
    if (console::Flush()) return true;
    SetInOutStatus(ConsoleWriteError);
    return false;
}

// Whether a key came, rather than the input's end or failure.
bool KeyRead(console::KeyCode Code) {
    return Code != console::KeyCode::ReadError && Code != console::KeyCode::WriteFailed;
}

// Records how reading a line ended; true when a line came.
bool LineRead(console::LineOutcome Outcome) {
    if (const int Status = console::InOutStatusOf(Outcome); Status != 0) SetInOutStatus(Status);
    return Outcome == console::LineOutcome::Entered;
}

// Out of line, so that the checks that pass cost no more than the test.
[[noreturn, gnu::cold, gnu::noinline]] void ReportRuntimeError(InOutSite Site) {
    const int Code = InOutStatus;
    char Report[console::RuntimeErrorReportSize];
    const int Length = console::FormatRuntimeError(Code, Site, Report);
    console::DropOutputAndFailure();
    InOutStatus = 0;
    WriteText(Report);
    WriteLineBreak();
    if (!console::Flush()) {
        // stdout is what failed: say it where it can still be read.
        [[maybe_unused]] const ssize_t Written = write(STDERR_FILENO, Report, static_cast<std::size_t>(Length));
        [[maybe_unused]] const ssize_t Ended = write(STDERR_FILENO, "\r\n", 2);
    }
    EndProgram(Code);
}

}  // namespace

// Ctrl-C is handled before anything that takes time (the locale's files are
// read), so that a break in the first moments also ends with 255.
void StartConsole() {
    console::ReserveStandardDescriptors();
    // Each set only where it holds: a piped run then never writes their page.
    if (isatty(STDIN_FILENO) != 0) KeyboardIsTerminal = true;
    if (isatty(STDOUT_FILENO) != 0) ScreenIsTerminal = true;
    if (KeyboardIsTerminal && ScreenIsTerminal && console::TypingShownElsewhere(STDIN_FILENO))
        TypingShownElsewhere = true;
    console::InstallSignalHandlers(KeyboardIsTerminal || ScreenIsTerminal);
    (void)std::setlocale(LC_CTYPE, "");  // where the locale is unknown, the C locale stays
    console::ChooseCharset();            // may make LC_CTYPE C.UTF-8: it decides how keys are read too
    if (KeyboardIsTerminal) console::SetEscapeWaitFromEnvironment();
    console::StartScreen(ScreenIsTerminal);
    if (EditorInUse()) {
        console::EnterProgramMode(STDIN_FILENO, console::ModeKind::Keys);
    } else if (ScreenIsTerminal) {
        console::EnterProgramMode(STDOUT_FILENO, console::ModeKind::NoEcho);
    }
}

// Buffered like any text: the next test of the status writes it.
void ClearScreen() {
    if (!Failed()) console::PutClearScreen();
}

void WriteText(const char *Text) {
    if (!Failed()) console::PutText(Text);
}

void WriteLineBreak() {
    if (!Failed()) console::PutLineBreak();
}

void WriteNumber(std::int32_t Value, int Width) {
    if (!Failed()) console::PutNumber(Value, Width);
}

// A terminal whose mode could not be guarded (the handlers that put it
// back were refused) is never put in key mode, so the editor cannot read
// it: that is a failed read.
bool ReadInputLine(InputLine &Line) {
    if (Failed()) return false;
    if (!EditorInUse()) return LineRead(console::ReadPlainLine(STDIN_FILENO, Line, HowLinesAreShown()));
    if (!console::TerminalGuarded()) return LineRead(console::LineOutcome::ReadError);
    return LineRead(console::EditLine(STDIN_FILENO, Line));
}

void WaitForKey() {
    if (Failed()) return;
    console::EndTheOutput();
    if (!FlushRecordingAFailure()) return;
    if (!KeyboardIsTerminal) {
        (void)console::ReadPlainKey(STDIN_FILENO);
    } else if (TypingShownElsewhere) {
        InputLine Line{};  // the key comes with the rest of its line, which is the program's too
        (void)console::ReadPlainLine(STDIN_FILENO, Line, console::LineShown::ShownElsewhere);
    } else {
        if (!ScreenIsTerminal) console::EnterProgramMode(STDIN_FILENO, console::ModeKind::Keys);
        console::KeyCode Code = console::KeyCode::Interrupted;
        while (Code == console::KeyCode::Interrupted || (KeyRead(Code) && console::KeyBegun()))
            Code = console::NextKey(STDIN_FILENO).Code;
    }
    // The screen stays as it is, but the shell's prompt is not glued to it.
    console::EndRow();
    console::Flush();
}

void SetInOutStatus(int Code) {
    if (InOutStatus == 0) InOutStatus = Code;
}

void CheckInOut(InOutSite Site) {
    if (!Failed()) FlushRecordingAFailure();
    if (Failed()) ReportRuntimeError(Site);
}

void EndProgram(int Status) {
    if (!Failed()) FlushRecordingAFailure();
    console::LeaveProgramMode();
    console::WriteCoverageCounts();
    _exit(Status);
}

// Where the clock cannot be read, runs must still differ from one another, as
// seeding from the time of day is meant to make them.
void SeedFromTimeOfDay() {
    timespec Now{};
    console::SeedGenerator(clock_gettime(CLOCK_REALTIME, &Now) == 0 ? console::SeedForTime(Now)
                                                                    : SeedWithoutTheClock());
}

ExtendedReal RandomReal() { return UnitReal(console::NextRandomBits()); }
