// The terminfo entry read once, and capabilities sent through tputs.
#include "console/terminfo.h"

#include <cstring>

// curses.h and term.h define macros named after functions and
// capabilities; they come last. Only the low-level part is used.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#include <unistd.h>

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

Capabilities ReadCapabilities() {
    Capabilities Terminal;
    int Error = 0;
    // The entry's own width, not the window's at the start: the window's is
    // read on every change, and the entry's stands in where it reports none.
    use_env(FALSE);
    if (setupterm(nullptr, STDOUT_FILENO, &Error) != 0) return Terminal;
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
    if (Capability != nullptr) tputs(Capability, 1, Output);
}

void PutCapability(const char *Capability, int Parameter, CapabilityOutput Output) {
    if (Capability != nullptr) PutCapability(tiparm(Capability, Parameter), Output);
}

}  // namespace console
