// The terminal's mode and the signals that must restore it.
#pragma once

#include <csignal>

namespace console {

enum class ModeKind {
    Keys,    // keys one at a time, nothing echoed by the terminal
    NoEcho,  // the terminal's line mode kept, its echo off
};

// Keeps the standard descriptors from being reused by files the program opens:
// a closed one is held by /dev/null, opened the wrong way round so that using
// it fails as the closed descriptor would.
void ReserveStandardDescriptors();

// Ctrl-C's handler, and where a terminal is in use (TerminalInUse) those that
// put its mode back for every signal that ends the program and follow the
// screen; these also block the signals that change the screen, but while
// waiting: see WaitMask.
void InstallSignalHandlers(bool TerminalInUse);

// The signal mask to wait for input with (ppoll): the one found at the
// start, which lets the screen-change signals through; null, which keeps the
// mask as it is, where no screen is followed.
const sigset_t *WaitMask();

// Saves the mode of Fd as found and sets the program's mode on it, without
// flushing what was typed ahead. Does nothing when Fd is not a terminal.
void EnterProgramMode(int Fd, ModeKind Kind);

// Puts back the mode as found and forgets the program's mode.
void LeaveProgramMode();

// How often the window was resized, the program was stopped by Ctrl-Z
// (SIGTSTP: the terminal then discards the keys it holds, and the shell
// writes its lines), and it was continued, after a stop it saw or one it did
// not (SIGSTOP), or none. Each reader keeps the counts it last saw and
// compares.
struct ScreenChanges {
    long Resizes;
    long Resumes;
    long Stops;
};
ScreenChanges CountScreenChanges();

// Whether the cursor stands within a row of the terminal once what was
// written is out, so that a signal that ends the program ends the row.
void NoteRowStarted(bool Started);

}  // namespace console
