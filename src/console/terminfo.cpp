// The terminfo entry read once, and capabilities sent through tputs.
#include "console/terminfo.h"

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

}  // namespace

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
    Terminal.ColumnAddress = StringCapability("hpa");
    Terminal.CursorRight = StringCapability("cuf");
    Terminal.CarriageReturn = StringCapability("cr");
    Terminal.CursorUp = StringCapability("cuu");
    Terminal.Home = StringCapability("home");
    Terminal.ClearBelow = StringCapability("ed");
    Terminal.WrapsByItself = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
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
