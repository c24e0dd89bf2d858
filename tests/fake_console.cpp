/*
 * Plays the console from memory: input comes from queues or a reader set in State, and output and
 * I/O tests are recorded there. A failed write or read leaves a status that stops later writes and
 * reads, until CheckInOut ends the run by jumping back into RunUntilEnd. Reset gives a fresh
 * State.
 */
#include "fake_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/input_line.h"

namespace fake {

Console State;

void Reset() { State = Console{}; }

namespace {

// Where RunUntilEnd waits for an end.
std::jmp_buf Exit;
bool Running = false;
Ended LastEnd{};

[[noreturn]] void End(int Status, InOutSite Site) {
    // The jump needs RunUntilEnd's frame to be still live, so an end outside it aborts with a
    // message.
    if (!Running) {
        (void)std::fprintf(stderr, "fake console: the program ended (status %d) outside RunUntilEnd\n", Status);
        std::abort();
    }
    LastEnd = Ended{Status, Site};
    // NOLINTNEXTLINE(cert-err52-cpp,modernize-avoid-setjmp-longjmp): the logic is built without exceptions
    std::longjmp(Exit, 1);
}

bool Write(const std::string &Text) {
    if (State.Status != 0) return false;
    // With FailingWrite 2, two writes are recorded and the third fails, its text left out; the
    // default -1 matches no count.
    if (State.Writes++ == State.FailingWrite) {
        State.Status = ConsoleWriteError;
        return false;
    }
    State.Output += Text;
    return true;
}
}  // namespace

std::optional<Ended> RunUntilEnd(const std::function<void()> &Step) {
    Running = true;
    if (setjmp(Exit) != 0) {  // NOLINT(cert-err52-cpp,modernize-avoid-setjmp-longjmp): as above
        Running = false;
        return LastEnd;
    }
    Step();
    Running = false;
    return std::nullopt;
}

}  // namespace fake

void StartConsole() {}
void ClearScreen() { fake::Write("<clear>"); }
void WriteText(const char *Text) { fake::Write(Text); }
void WriteLineBreak() { fake::Write("\n"); }
void WriteNumber(std::int32_t Value, int Width) {
    fake::Write("[" + std::to_string(Value) + "/" + std::to_string(Width) + "]");
}

bool ReadInputLine(InputLine &Line) {
    if (fake::State.Status != 0) return false;
    if (fake::State.ReadLine) {
        const console::LineOutcome Outcome = fake::State.ReadLine(Line);
        if (const int Status = console::InOutStatusOf(Outcome); Status != 0) SetInOutStatus(Status);
        return Outcome == console::LineOutcome::Entered;
    }
    // An empty queue is the end of input: false, with the status left at 0.
    if (fake::State.Lines.empty()) return false;
    const std::string Typed = fake::State.Lines.front();
    fake::State.Lines.pop_front();
    std::memcpy(Line.Text, Typed.data(), Typed.size());
    Line.Length = static_cast<int>(Typed.size());
    return true;
}

void WaitForKey() {}

void SetInOutStatus(int Code) {
    // The first failure is kept; later codes do not replace it.
    if (fake::State.Status == 0) fake::State.Status = Code;
}

void CheckInOut(InOutSite Site) {
    // Recorded before the check, so the test that ends the run is listed too.
    fake::State.Tests.push_back(Site);
    if (fake::State.Status != 0) fake::End(fake::State.Status, Site);
}

void SeedFromTimeOfDay() { ++fake::State.TimesSeeded; }

ExtendedReal RandomReal() {
    ++fake::State.RealsTaken;
    if (fake::State.Reals.empty()) return UnitReal(std::uint64_t{1} << 63);
    const ExtendedReal Next = fake::State.Reals.front();
    fake::State.Reals.pop_front();
    return Next;
}

// No I/O test is involved, so a fixed site is reported and Tests stays as it was.
void EndProgram(int Status) { fake::End(Status, InOutSite{0xFFFF, 0xFFFF}); }
