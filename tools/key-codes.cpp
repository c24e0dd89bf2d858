// Prints each key the program's key decoder reads at this terminal, a line
// each, until Ctrl-C: for whoever wants to see what a terminal sends for a
// key and how the prompt takes it.
//   build/debug/key-codes
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "console/keys.h"
#include "console/terminal_mode.h"

namespace {

const char *NameOf(console::KeyCode Code) {
    switch (Code) {
        case console::KeyCode::Character: return "a character";
        case console::KeyCode::Enter: return "Enter";
        case console::KeyCode::Backspace: return "Backspace";
        case console::KeyCode::Escape: return "Esc";
        case console::KeyCode::Ignored: return "ignored (a sequence, a control, or not one column)";
        case console::KeyCode::ReadError: return "the read failed";
        case console::KeyCode::WriteFailed: return "a write failed";
        case console::KeyCode::Interrupted: return "a resize or a continue";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new KeyCode; a value outside the cases gives "?".
    return "?";
}

}  // namespace

int main() {
    // Keys come from stdin and the report goes to stdout, so both must be terminals; this return
    // comes before the mode changes and has nothing to restore.
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        std::fputs("key-codes: run it at a terminal\n", stderr);
        return 2;
    }
    (void)std::setlocale(LC_CTYPE, "");
    console::SetEscapeWaitFromEnvironment();
    console::InstallSignalHandlers(true);
    console::EnterProgramMode(STDIN_FILENO, console::ModeKind::Keys);
    std::printf("Keys as the prompt reads them; Ctrl-C ends.\r\n");
    for (;;) {
        (void)std::fflush(stdout);
        const console::Key Key = console::NextKey(STDIN_FILENO);
        std::printf("%s", NameOf(Key.Code));
        if (Key.Code == console::KeyCode::Character) {
            // The precision limits the print to Length bytes, so Bytes needs no terminating null.
            std::printf(": %.*s,", Key.Length, Key.Bytes);
            // The cast keeps a byte above 7F from being sign-extended where char is signed: in
            // UTF-8, Ж gives " D0 96", not " FFFFFFD0 FFFFFF96".
            for (int Byte = 0; Byte < Key.Length; ++Byte)
                std::printf(" %02X", static_cast<unsigned char>(Key.Bytes[Byte]));
        }
        if (console::KeyBegun()) std::printf(" (the next key began in the same burst)");
        std::printf("\r\n");
        // Tested after printing, so the failure gets its own line; Interrupted is reported and
        // reading goes on.
        if (Key.Code == console::KeyCode::ReadError || Key.Code == console::KeyCode::WriteFailed) break;
    }
    console::LeaveProgramMode();
    // Only a failed read or write leaves the loop, hence the nonzero status.
    return 1;
}
