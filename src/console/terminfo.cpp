// The terminfo entry read once, and capabilities sent through tputs.
#include "console/terminfo.h"

#include <cstring>

// curses.h and term.h define macros named after functions and
// capabilities; they come last. Only the low-level part is used.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#include <termcap.h>
#include <unistd.h>

#include <cstdlib>

namespace console {
namespace {

const char *StringCapability(const char *Name) {
    char *Value = tigetstr(Name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): terminfo's "not a string"
    return Value == reinterpret_cast<char *>(-1) ? nullptr : Value;
}

// A capability the program passes a number to, taken as missing where a
// crafted entry would use it as a string.
const char *NumberCapability(const char *Name) {
    const char *Value = StringCapability(Name);
    return Value != nullptr && TakesAString(Value) ? nullptr : Value;
}

}  // namespace

bool TakesAString(const char *Capability) {
    for (const char *At = Capability; *At != '\0'; ++At) {
        if (*At != '%') continue;
        ++At;
        if (*At == '\'') {  // a character constant, %'c'
            for (int Skipped = 0; Skipped < 2 && At[1] != '\0'; ++Skipped) ++At;
            continue;
        }
        if (*At == 'P' || *At == 'g') {  // a variable's name follows
            if (At[1] != '\0') ++At;
            continue;
        }
        while (*At != '\0' && std::strchr(":-+# .0123456789", *At) != nullptr) ++At;  // printf's flags and width
        if (*At == 's' || *At == 'l') return true;
        if (*At == '\0') break;
    }
    return false;
}

namespace {

bool SetUpEntry(const char *Name) {
    int Error = 0;
    return setupterm(Name, STDOUT_FILENO, &Error) == 0;
}

// The entry for TERM: as named; where the system has no such entry (ssh
// from a terminal the server does not know), its name cut at each "-" from
// the right (xterm-kitty, then xterm), as other terminal programs try it;
// and where none of those is there either, xterm's, which every Debian
// system has and every terminal users run follows. TERM unset or dumb keeps
// the terminal the program knows nothing of; false then.
bool SetUpTerminalsEntry() {
    const char *Term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): read once, at the start
    if (Term == nullptr || *Term == '\0') return false;
    char Name[128];
    std::size_t Length = 0;
    for (; Term[Length] != '\0' && Length + 1 < sizeof Name; ++Length) Name[Length] = Term[Length];
    Name[Length] = '\0';
    for (;;) {
        if (SetUpEntry(Name)) return true;
        char *const Cut = std::strrchr(Name, '-');
        if (Cut == nullptr) break;
        *Cut = '\0';
    }
    return std::strcmp(Term, "dumb") != 0 && SetUpEntry("xterm");
}

// Padding only where the entry asks for it at the terminal's speed: flow
// control (xon) stands in for it, as does a speed below the one padding
// starts at (pb). A speed of 0 makes tputs pad with nothing.
void PadOnlyWhereNeeded() {
    const int PaddingSpeed = tigetnum("pb");
    if (tigetflag("xon") > 0 || (PaddingSpeed > 0 && baudrate() < PaddingSpeed)) ospeed = 0;
}

}  // namespace

Capabilities ReadCapabilities() {
    Capabilities Terminal;
    // The entry's own width, not the window's at the start: the window's is
    // read on every change, and the entry's stands in where it reports none.
    use_env(FALSE);
    if (!SetUpTerminalsEntry()) return Terminal;
    PadOnlyWhereNeeded();
    Terminal.Clear = StringCapability("clear");
    Terminal.CursorLeft = StringCapability("cub1");
    Terminal.ClearToEnd = StringCapability("el");
    Terminal.ColumnAddress = NumberCapability("hpa");
    Terminal.CursorRight = NumberCapability("cuf");
    Terminal.CarriageReturn = StringCapability("cr");
    Terminal.CursorUp = NumberCapability("cuu");
    Terminal.Home = StringCapability("home");
    Terminal.ClearBelow = StringCapability("ed");
    Terminal.AutoMargins = tigetflag("am") > 0;
    Terminal.DeferredWrap = tigetflag("xenl") > 0;
    Terminal.Columns = tigetnum("cols");
    Terminal.Lines = tigetnum("lines");
    return Terminal;
}

void PutCapability(const char *Capability, CapabilityOutput Output) {
    if (Capability == nullptr) return;
    const char *End = Capability;
    for (; *End != '\0'; ++End) {
        if (End[0] == '$' && End[1] == '<') {
            tputs(Capability, 1, Output.Byte);
            return;
        }
    }
    Output.Text(Capability, static_cast<std::size_t>(End - Capability));
}

void PutCapability(const char *Capability, int Parameter, CapabilityOutput Output) {
    if (Capability != nullptr) PutCapability(tiparm(Capability, Parameter), Output);
}

}  // namespace console
