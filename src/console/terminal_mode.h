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
// put its mode back for every signal that ends the program or stops it and
// follow the screen; these also block the signals that change the screen,
// but while waiting: see WaitMask.
void InstallSignalHandlers(bool TerminalInUse);
// Whether all those handlers could be set. Where the system refused one (a
// seccomp filter refusing sigaction), no terminal's mode is ever changed.
bool TerminalGuarded();

// The signal mask to wait for input with (ppoll): the one found at the
// start, which lets the screen-change signals through; null, which keeps the
// mask as it is, where no screen is followed.
const sigset_t *WaitMask();

// Saves the mode of Fd as found and sets the program's mode on it, without
// flushing what was typed ahead; in the background, once the program is in
// the foreground. Does nothing when Fd is not a terminal, or where the
// terminal is not guarded.
void EnterProgramMode(int Fd, ModeKind Kind);

// Whether Fd is in the program's key mode, where a read takes what has come
// and never waits: a read of nothing there is no end.
bool ReadsNeverWait(int Fd);

// Whether Fd is a terminal found in line mode with its echo off: someone
// else shows what is typed (Emacs's M-x shell shows it in its buffer).
bool TypingShownElsewhere(int Fd);

// Whether Fd is a terminal that went away (its window closed): it answers
// nothing more, and its reads give nothing.
bool HungUp(int Fd);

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
inline bool SameChanges(const ScreenChanges &Left, const ScreenChanges &Right) {
    return Left.Resizes == Right.Resizes && Left.Resumes == Right.Resumes && Left.Stops == Right.Stops;
}

// Whether the cursor stands within a row of the terminal once what was
// written is out, so that a signal that ends the program ends the row.
void NoteRowStarted(bool Started);

}  // namespace console
