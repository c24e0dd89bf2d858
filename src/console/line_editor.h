// The line editor for a keyboard and a screen that are both terminals.
#pragma once

#include "console/input_line.h"

namespace console {

// Reads keys from Fd into Line until Enter, echoing and editing on the screen.
LineOutcome EditLine(int Fd, InputLine &Line);

}  // namespace console
