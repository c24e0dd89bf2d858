// The terminal's terminfo entry: the control strings and flags the screen
// uses, read once, and their output through terminfo's own padding.
#pragma once

#include <cstddef>

namespace console {

// Control strings of the terminal; null where it has none.
struct Capabilities {
    const char *Clear = nullptr;
    const char *CursorLeft = nullptr;      // cub1
    const char *ClearToEnd = nullptr;      // el
    const char *ColumnAddress = nullptr;   // hpa
    const char *CursorRight = nullptr;     // cuf
    const char *CarriageReturn = nullptr;  // cr
    const char *CursorUp = nullptr;        // cuu
    const char *Home = nullptr;            // home
    const char *ClearBelow = nullptr;      // ed
    bool AutoMargins = false;              // am: the terminal wraps a full row into the next by itself
    bool DeferredWrap = false;             // xenl: ... once the next character comes, not at once
    int Columns = 0;                       // the entry's cols; 0 where it has none
    int Lines = 0;                         // the entry's lines; 0 where it has none
};

// The entry of TERM for the terminal on stdout, or where the system has none
// of that name, of the name's start or xterm's (see SetUpTerminalsEntry);
// all empty where there is none (TERM unset), which also means no wrap of
// its own known.
Capabilities ReadCapabilities();

// Whether a parameterised string uses a parameter as a string (%s, or %l
// for its length): given the number the program passes, the library would
// read the memory that number names. Such a capability counts as missing.
bool TakesAString(const char *Capability);

// Where a capability's output goes: a byte at a time, as tputs hands them
// over, where the string asks for padding ("$<"); else all of it at once,
// as tputs would pass it on.
extern "C" {
using ByteOutput = int (*)(int Byte);
}
using TextOutput = void (*)(const char *Text, std::size_t Length);
struct CapabilityOutput {
    ByteOutput Byte;
    TextOutput Text;
};

// Sends a capability, or nothing where it is null.
void PutCapability(const char *Capability, CapabilityOutput Output);
// The same for a capability with one parameter.
void PutCapability(const char *Capability, int Parameter, CapabilityOutput Output);

}  // namespace console
