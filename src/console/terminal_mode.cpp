// Terminal mode and signals. Everything a signal handler touches is a plain
// flag or a termios or sigaction set aside in advance, and handlers call
// only async-signal-safe functions: tcsetattr, tcgetpgrp, getpgrp, poll,
// write, sigaction, sigprocmask, raise, _exit.
#include "console/terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "console/coverage.h"
#include "console/exit_codes.h"

namespace console {
namespace {

volatile sig_atomic_t ModeFd = -1;            // the terminal whose mode was changed
volatile sig_atomic_t ProgramModeWanted = 0;  // our mode belongs on it (not while stopped)
volatile sig_atomic_t Resizes = 0;            // counts of screen changes, see ScreenChanges
volatile sig_atomic_t Resumes = 0;
volatile sig_atomic_t Stops = 0;
volatile sig_atomic_t RowStarted = 0;  // the cursor stands within a row of the terminal, see NoteRowStarted
termios FoundMode{};
termios ProgramMode{};
bool KeyMode = false;               // the program's mode is ModeKind::Keys
volatile sig_atomic_t Guarded = 1;  // every handler that puts the terminal back is in place, see TerminalGuarded

// A process in the background sets a terminal's mode only while SIGTTOU is
// blocked; else the terminal stops it. The mode as found goes back from
// the background too, at any ending.
void SetModeFromAnywhere(const termios &Mode) {
    sigset_t Stop;
    sigset_t Before;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTTOU);
    sigprocmask(SIG_BLOCK, &Stop, &Before);
    tcsetattr(ModeFd, TCSANOW, &Mode);
    sigprocmask(SIG_SETMASK, &Before, nullptr);
}

// The one place the terminal is put back; safe to repeat and to call from a handler.
void RestoreTerminal() {
    if (ModeFd >= 0) SetModeFromAnywhere(FoundMode);
}

// Whether the program is in the background of the terminal whose mode it
// changes: another process group is its foreground.
bool InTheBackground() {
    const pid_t Foreground = tcgetpgrp(ModeFd);
    return Foreground >= 0 && Foreground != getpgrp();
}

// Only in the foreground: the program's mode in the background would be
// the shell's, and the program's next read or write there stops it with
// SIGTTIN or SIGTTOU, whose continue sets the mode.
void ApplyProgramMode() {
    if (ModeFd >= 0 && ProgramModeWanted != 0 && !InTheBackground()) SetModeFromAnywhere(ProgramMode);
}

// Once the program has begun to end, nothing may put its mode back: the
// handlers that end it forget the mode first, and run with every signal the
// program handles blocked, so that a continue (as service managers send
// right after SIGTERM) cannot run its handler in between.
void ForgetProgramMode() { ProgramModeWanted = 0; }

// Restarting: the interrupted call goes on. Interrupting: a blocking read
// returns early, so that the line editor can redraw for a resize or a resume.
enum class Interrupted { Restarting, Interrupting };

// Which signals besides itself are blocked while a handler runs.
enum class Blocking { Nothing, Continue, Every };

struct sigaction ActionFor(void (*Handler)(int), Interrupted Kind, Blocking Blocked) {
    struct sigaction Action = {};
    Action.sa_handler = Handler;
    if (Blocked == Blocking::Every) {
        sigfillset(&Action.sa_mask);
    } else {
        sigemptyset(&Action.sa_mask);
    }
    if (Blocked == Blocking::Continue) sigaddset(&Action.sa_mask, SIGCONT);
    Action.sa_flags = Kind == Interrupted::Restarting ? SA_RESTART : 0;
    return Action;
}

// Sets an action; a refusal (a seccomp filter) leaves the terminal
// unguarded. The C library keeps a few signal numbers to itself (EINVAL).
void SetAction(int Signal, const struct sigaction &Action) {
    if (sigaction(Signal, &Action, nullptr) != 0 && errno != EINVAL) Guarded = 0;
}

void SetHandler(int Signal, void (*Handler)(int), Interrupted Kind = Interrupted::Restarting,
                Blocking Blocked = Blocking::Nothing) {
    SetAction(Signal, ActionFor(Handler, Kind, Blocked));
}

// The handlers: C functions, as the system calls them, and this file's own.
extern "C" {
static void OnBreak(int Signal);
static void OnEnding(int Signal, siginfo_t *Info, void *Context);
static void OnStop(int Signal);
static void OnContinue(int Signal);
static void OnResize(int Signal);
}

// The signals that change the screen under the line editor. They are
// blocked but while the program waits for input (see WaitMask), so that
// none can come between looking for a change and the wait.
constexpr int ScreenChangeSignals[] = {SIGWINCH, SIGCONT};
sigset_t WaitingMask;  // the mask as found, less the screen-change signals
bool WaitingMaskSet = false;

// Lets a signal through inside its own handler, where it is blocked, so that
// raising it there acts at once.
void Unblock(int Signal) {
    sigset_t Raised;
    sigemptyset(&Raised);
    sigaddset(&Raised, Signal);
    sigprocmask(SIG_UNBLOCK, &Raised, nullptr);
}

// A signal that was ignored when the program started (under nohup, as a
// background job of a shell without job control, or made immune to Ctrl-Z
// by its parent) stays ignored: the action found comes back at once, while
// the installation blocks every signal (see InstallSignalHandlers), so
// that none can reach the handler meanwhile. What was found is kept in
// Found, and a signal the system keeps to itself is left alone.
void SetHandlerUnlessIgnored(int Signal, const struct sigaction &Action, struct sigaction &Found) {
    if (sigaction(Signal, &Action, &Found) != 0) {
        if (errno != EINVAL) Guarded = 0;
        return;
    }
    if (Found.sa_handler == SIG_IGN) sigaction(Signal, &Found, nullptr);
}

void SetHandlerUnlessIgnored(int Signal, void (*Handler)(int), Interrupted Kind = Interrupted::Restarting,
                             Blocking Blocked = Blocking::Nothing) {
    struct sigaction Found = {};
    SetHandlerUnlessIgnored(Signal, ActionFor(Handler, Kind, Blocked), Found);
}

// Writes Text to stdout where it takes it at once: a full pipe must not hold
// the end back until its reader reads.
void WriteIfTaken(const char *Text, std::size_t Length) {
    pollfd Output{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&Output, 1, 0) == 1 && (Output.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t Written = write(STDOUT_FILENO, Text, Length);
    }
}

// The caret goes out while the program's mode still writes CR LF as it is.
extern "C" void OnBreak(int /*Signal*/) {
    ForgetProgramMode();
    static const char Caret[] = "^C\r\n";
    WriteIfTaken(Caret, sizeof Caret - 1);
    RestoreTerminal();
    WriteCoverageCounts();
    _exit(BreakExitStatus);
}

// The faults a processor reports for the instruction that made them: once
// the handler returns, the instruction runs again and faults again, now
// with the action found at the start (a sanitizer's report, or the core
// dump), at the place of the fault. Their handler is set even where the
// parent ignored them: an ignored fault still ends the program (the system
// makes it the default action), which must not leave the terminal in the
// program's mode. A sent one does what the parent chose.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction FoundForFault[std::size(FaultSignals)];

// Where Signal is a fault, the action found for it at the start; else null.
struct sigaction *FoundActionOf(int Signal) {
    for (std::size_t i = 0; i < std::size(FaultSignals); ++i) {
        if (FaultSignals[i] == Signal) return &FoundForFault[i];
    }
    return nullptr;
}

// Every other signal that ends the program: quit (Ctrl-\), termination,
// hang-up, the timers, the user's signals, the real-time ones, aborts and
// crashes. The row the cursor stands in is ended where stdout takes it at
// once, after "^\" for a quit as for a break; then the terminal as found,
// and the signal's own death, here and now. It runs on the alternate stack,
// which a crash of a stack overflow still has.
extern "C" void OnEnding(int Signal, siginfo_t *Info, void * /*Context*/) {
    const struct sigaction *Found = FoundActionOf(Signal);
    const bool MadeByTheProcessor = Info != nullptr && Info->si_code > 0;
    if (Found != nullptr && Found->sa_handler == SIG_IGN && !MadeByTheProcessor) return;
    ForgetProgramMode();
    if (Signal == SIGQUIT) {
        static const char Caret[] = "^\\\r\n";
        WriteIfTaken(Caret, sizeof Caret - 1);
    } else if (RowStarted != 0) {
        WriteIfTaken("\r\n", 2);
    }
    RestoreTerminal();
    WriteCoverageCounts();
    if (Found != nullptr) {
        sigaction(Signal, Found, nullptr);
        if (MadeByTheProcessor) return;  // it comes again
    } else {
        SetHandler(Signal, SIG_DFL);
    }
    Unblock(Signal);
    (void)raise(Signal);
    // Still here: the signal could not be raised again (a filter refusing
    // tgkill, or an action that lets the program live).
    _exit(128 + Signal);
}

// Whether a signal's default action ends the process. Those it makes the
// program survive (SIGPIPE, SIGXFSZ) and Ctrl-C's are handled apart.
bool EndsTheProgram(int Signal) {
    switch (Signal) {
        case SIGCHLD:
        case SIGCONT:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGURG:
        case SIGWINCH:
        case SIGKILL:
        case SIGPIPE:
        case SIGXFSZ:
        case SIGINT: return false;
        default: return true;
    }
}

char AlternateStack[std::size_t{64} * 1024];

void InstallEndingHandlers() {
    stack_t Stack{};
    Stack.ss_sp = AlternateStack;
    Stack.ss_size = sizeof AlternateStack;
    sigaltstack(&Stack, nullptr);
    struct sigaction Action = {};
    Action.sa_sigaction = OnEnding;
    sigfillset(&Action.sa_mask);
    Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    for (int Signal = 1; Signal < NSIG; ++Signal) {
        if (!EndsTheProgram(Signal)) continue;
        struct sigaction *Fault = FoundActionOf(Signal);
        if (Fault == nullptr) {
            struct sigaction Found = {};
            SetHandlerUnlessIgnored(Signal, Action, Found);
        } else if (sigaction(Signal, &Action, Fault) != 0) {
            Guarded = 0;
        }
    }
}

// Stops with the terminal as found, right here, for Ctrl-Z and for the
// terminal's own stops of a background read or write; once continued, the
// program's mode is back where it is in the foreground. SIGCONT stays
// blocked until the handler returns, so that its
// handler cannot put the program's mode back while the stop's default action
// is still in place: a second stop right after the continue also finds the
// terminal as found. Where a stop cannot happen (an orphaned process group)
// the raise is discarded, and the mode put back here is all the run needs.
extern "C" void OnStop(int Signal) {
    Stops = Stops + 1;
    RestoreTerminal();
    SetHandler(Signal, SIG_DFL, Interrupted::Interrupting);
    Unblock(Signal);
    (void)raise(Signal);
    SetHandler(Signal, OnStop, Interrupted::Interrupting, Blocking::Continue);
    ApplyProgramMode();
}

// Also after a stop the program did not see (SIGSTOP): the shell does not give the mode back.
extern "C" void OnContinue(int /*Signal*/) {
    ApplyProgramMode();
    Resumes = Resumes + 1;
}

extern "C" void OnResize(int /*Signal*/) { Resizes = Resizes + 1; }

// A closed descriptor is taken by /dev/null, opened the wrong way round.
void ReserveDescriptor(int Fd, int WrongWay) {
    const int Opened = open("/dev/null", WrongWay | O_CLOEXEC);
    if (Opened >= 0 && Opened != Fd) {
        dup2(Opened, Fd);
        close(Opened);
    }
}

}  // namespace

void ReserveStandardDescriptors() {
    // One look at all three: a closed one answers POLLNVAL.
    pollfd Standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    if (poll(Standard, 3, 0) < 0) return;
    const int WrongWay[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int Fd = 0; Fd < 3; ++Fd) {
        if ((Standard[Fd].revents & POLLNVAL) != 0) ReserveDescriptor(Fd, WrongWay[Fd]);
    }
}

void InstallSignalHandlers(bool TerminalInUse) {
    // Every signal waits while the handlers are set: one that comes
    // meanwhile finds its handler, or the action found, in place.
    sigset_t Every;
    sigset_t Found;
    sigfillset(&Every);
    sigprocmask(SIG_SETMASK, &Every, &Found);
    SetHandler(SIGPIPE, SIG_IGN);  // a vanished reader is a failed write (101), not a death
    SetHandler(SIGXFSZ, SIG_IGN);  // so is a file that would grow past the limit on its size (EFBIG)
    SetHandlerUnlessIgnored(SIGINT, OnBreak, Interrupted::Restarting, Blocking::Every);
    sigset_t Running = Found;
    // Without a terminal there is no mode to put back and no screen to
    // follow: every other signal may act as it would by default.
    if (TerminalInUse) {
        InstallEndingHandlers();
        for (const int Stop : {SIGTSTP, SIGTTIN, SIGTTOU})
            SetHandlerUnlessIgnored(Stop, OnStop, Interrupted::Interrupting, Blocking::Continue);
        SetHandler(SIGCONT, OnContinue, Interrupted::Interrupting);
        SetHandler(SIGWINCH, OnResize, Interrupted::Interrupting);
        WaitingMask = Found;
        for (const int Signal : ScreenChangeSignals) {
            sigaddset(&Running, Signal);
            sigdelset(&WaitingMask, Signal);
        }
        WaitingMaskSet = true;
    }
    sigprocmask(SIG_SETMASK, &Running, nullptr);
}

const sigset_t *WaitMask() { return WaitingMaskSet ? &WaitingMask : nullptr; }

void EnterProgramMode(int Fd, ModeKind Kind) {
    termios Mode{};
    if (Guarded == 0 || tcgetattr(Fd, &Mode) != 0) return;
    FoundMode = Mode;
    if (Kind == ModeKind::Keys) {
        Mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);                 // each key as it is typed, not whole lines
        Mode.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);                 // Ctrl-V and Ctrl-O reach the program as keys
        Mode.c_lflag |= ISIG;                                           // Ctrl-C, Ctrl-\ and Ctrl-Z stay signals
        Mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);  // Enter arrives as the CR it sends
        Mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);                 // all eight bits of multi-byte keys
        Mode.c_iflag &= ~static_cast<tcflag_t>(IXON);                   // Ctrl-S and Ctrl-Q are keys, not a halt
        Mode.c_cc[VMIN] = 0;                                            // a read takes what has come and never waits:
        Mode.c_cc[VTIME] = 0;                                           // ppoll is the one wait, which signals end
    }
    // The program echoes for itself; the terminal's echo would also print a second "^C".
    Mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    Mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);  // line breaks are written as CR LF already
    ProgramMode = Mode;
    KeyMode = Kind == ModeKind::Keys;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // both modes are whole before a handler may use them
    ModeFd = Fd;
    ProgramModeWanted = 1;
    ApplyProgramMode();
}

bool TerminalGuarded() { return Guarded != 0; }

bool ReadsNeverWait(int Fd) { return KeyMode && ModeFd == Fd && ProgramModeWanted != 0; }

bool TypingShownElsewhere(int Fd) {
    termios Mode{};
    return tcgetattr(Fd, &Mode) == 0 && (Mode.c_lflag & ICANON) != 0 && (Mode.c_lflag & ECHO) == 0;
}

bool HungUp(int Fd) {
    termios Mode{};
    return tcgetattr(Fd, &Mode) != 0 && errno == EIO;
}

// A run that never entered the mode writes nothing here, so that a piped
// run leaves these pages as they start.
void LeaveProgramMode() {
    if (ModeFd < 0) return;
    ProgramModeWanted = 0;
    RestoreTerminal();
    ModeFd = -1;
}

ScreenChanges CountScreenChanges() { return ScreenChanges{Resizes, Resumes, Stops}; }

void NoteRowStarted(bool Started) { RowStarted = Started ? 1 : 0; }

}  // namespace console
