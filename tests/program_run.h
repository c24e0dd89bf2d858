// Running the built program as a user would: with pipes, or in a
// pseudo-terminal whose output feeds a terminal emulator.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "made_locale.h"

struct VTerm;
struct VTermScreen;

namespace testing_support {

using namespace std::chrono_literals;

// A scrubbed environment: a UTF-8 locale, no other locale variables; Extra
// entries ("NAME=value") are added or replace.
std::vector<std::string> Environment(const std::vector<std::string> &Extra = {});

// A terminfo folder (for TERMINFO) that holds the entry Source describes, as
// tic(1) reads it; empty where it cannot be made.
std::string MadeTerminfo(const std::string &Source);

// The exit status, or 1000 + the signal for a death by signal, or -1 when
// the program did not end in time (it is killed).
inline constexpr int DiedOfSignal = 1000;

// ClosedPipe: the reader is gone before the program's first write;
// ReaderGoneAfterPrompt: it reads the prompt, and goes before the input comes.
enum class Stdout { Pipe, DevFull, ClosedPipe, ReaderGoneAfterPrompt };

struct PipedRun {
    std::string Output;
    std::string Errors;
    int Status;
};

PipedRun RunPiped(const std::string &Input, Stdout Where = Stdout::Pipe,
                  const std::vector<std::string> &Env = Environment());

// A run with stdin the file at Path.
PipedRun RunWithFile(const std::string &Path, const std::vector<std::string> &Env = Environment());

// A run with stdin Input, a descriptor the test keeps (a later reader of
// the same open file), stdout a pipe. During, where given, runs on a thread
// of its own once the program has started, while its output is read: it
// may write the rest of the input.
PipedRun RunWithDescriptor(int Input, const std::function<void()> &During = {},
                           const std::vector<std::string> &Env = Environment());

// A run with stdin a socket of SocketType (SOCK_STREAM, SOCK_DGRAM or
// SOCK_SEQPACKET) that carries Messages, each sent on its own, then the
// end: the writer's side closed, and before that, for datagrams, which
// have no end of their own, a message of no bytes. Unread is what a later
// reader of the socket finds.
struct SocketRun {
    PipedRun Run;
    std::string Unread;
};
SocketRun RunWithSocket(int SocketType, const std::vector<std::string> &Messages,
                        const std::vector<std::string> &Env = Environment());

// Bytes made visible: CR, LF, ESC and other controls escaped, UTF-8 kept.
std::string Escaped(const std::string &Bytes);

// Alone: the program leads its own session on the terminal. UnderShell: a
// small job-control shell leads it and runs the program as its foreground
// job, so that the program can be stopped; the shell writes "[stopped]" when
// it is and continues it on Continue().
enum class Leader { Alone, UnderShell };

// Where the program's stdin and stdout go besides the terminal.
enum class Stdin { Terminal, Pipe };  // Pipe: what SendToPipe writes, until ClosePipe
// FullPipe: a pipe that nobody reads, already full; Pipe: one with room.
enum class StdoutTo { Terminal, FullPipe, Pipe };

// What a terminal does with its rows when its width changes: xterm and st
// keep them as they stand (cut, where the window got narrower); kitty,
// Konsole, alacritty and foot rewrap them to the new width, the screen held
// by the cursor; tmux, GNU screen, the VTE terminals and rxvt-unicode
// rewrap history and screen as one run of lines, the screen held at the
// bottom. The cursor moves with its character (see rewrap.h).
enum class RowsOnResize { Kept, Rewrapped, RewrappedFromTheBottom };

struct TerminalSetup {
    int Rows = 25;
    int Columns = 80;
    int ReportedColumns = -1;  // the width the terminal reports, where it differs from the emulator's
    bool RowsReported = true;  // false: the terminal reports 0 rows, at the start and after each resize
    Leader Kind = Leader::Alone;
    std::vector<int> Ignored = {};  // NOLINT(readability-redundant-member-init): g++ warns of designated initializers
                                    // without it; signals ignored from the start, as under nohup (SIGHUP)
    std::vector<int> Blocked = {};  // NOLINT(readability-redundant-member-init): as above; signals the parent
                                    // left blocked, as a program started from a thread may find them
    Stdin Input = Stdin::Terminal;
    StdoutTo Output = StdoutTo::Terminal;
    bool Canonical = true;  // false: the terminal hands over each key at once, as after stty -icanon
    int StdinFrom = -1;     // where not -1, stdin is this descriptor of the test's, the terminal only stdout
    bool StopBackgroundWrites = false;  // stty tostop: a write from the background stops the writer (SIGTTOU)
    bool Utf8 = true;  // false: the emulator takes each byte for a character of its own, as a KOI8-R terminal does
    bool Echo = true;  // false: the terminal's echo off, as Emacs's M-x shell leaves it, showing the typing itself
};

class TerminalSession {
public:
    explicit TerminalSession(const std::vector<std::string> &Env = Environment(), const TerminalSetup &Setup = {});
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;
    TerminalSession(TerminalSession &&) = delete;
    TerminalSession &operator=(TerminalSession &&) = delete;

    void Send(const std::string &Keys) const;
    // Sends the program a signal, under a shell too.
    // With Stdin::Pipe: writes to the program's stdin, or closes it.
    void SendToPipe(const std::string &Bytes) const;
    void ClosePipe();
    void Signal(int Number) const;
    // Resizes the terminal and the emulator; the program gets SIGWINCH. The
    // terminal reports ReportedColumns as its width where that is not -1.
    void Resize(int NewRows, int NewColumns, RowsOnResize Kind = RowsOnResize::Kept, int ReportedColumns = -1);
    // Shows Text on the emulator's screen as if it had been there before the
    // program started.
    void ShowBeforehand(const std::string &Text);
    // Under a shell: continues the stopped program in the foreground.
    void Continue() const;
    // Under a shell: continues it and sends it SIGTSTP again so many
    // microseconds later.
    void ContinueAndStopAgain(int DelayMicroseconds) const;
    // Under a shell: the shell takes the terminal's foreground, and the
    // program runs on in the background without being told.
    void PutInBackground() const;
    // Under a shell: how often it reported the program stopped.
    int Stops() const;
    // Closes the terminal's master side, as when a terminal window is closed.
    void HangUp();
    // Turns the terminal's canonical mode on or off, as another program's
    // stty would, under the program's feet.
    void SetCanonical(bool Canonical) const;
    // Puts the terminal's mode back as it was found, as a shell does with its
    // own when a job stops (bash after a SIGSTOP), under the program's feet.
    void PutTheFoundModeBack() const;
    // Feeds the emulator until Condition holds; false when time ran out.
    bool WaitUntil(const std::function<bool()> &Condition, std::chrono::milliseconds Limit = 5s);
    bool WaitForText(int Row, const std::string &Text, std::chrono::milliseconds Limit = 5s);
    // Feeds the emulator for a while, for output that must not come.
    void Settle(std::chrono::milliseconds Time = 200ms);
    int WaitForExit(std::chrono::milliseconds Limit = 5s);

    // Row 0 is the top one; trailing blanks are dropped.
    std::string Row(int Row) const;
    // The character in one cell, a blank where there is none.
    std::string Cell(int Row, int Column) const;
    int CursorRow() const;
    int CursorColumn() const;
    // The rows that have left the screen for the terminal's history, the
    // oldest first, without trailing blanks: scrolled off the top, pushed
    // there by a rewrap, or moved there by a clear of the whole screen, as
    // VTE, tmux (scroll-on-clear) and GNU screen keep them.
    const std::vector<std::string> &History() const { return HistoryRows; }
    // Whether a row of the screen continues into the next: the terminal
    // wrapped it there, rather than a line feed, an erase to its end or a
    // clear ending it.
    bool Continues(int Row) const;
    // The screen with the cursor, then the escaped transcript: for failure messages.
    std::string Describe() const;
    // Every byte the program wrote to the terminal.
    const std::string &Transcript() const { return Written; }

    // The terminal's settings as the program found them and as it left them.
    bool SettingsUnchanged() const;
    // What is left unread in the terminal's input once the program has ended.
    std::string UnreadInput() const;

private:
    void Pump(std::chrono::milliseconds Wait);
    // Feeds the emulator a byte at a time, following which rows continue
    // into the next, and moving the screen into the history at each clear.
    void Feed(const std::string &Bytes);
    void FeedByte(char Byte);
    void FeedCharacterByte(char Byte);
    void EndControlSequence(char Final);
    void KeepScreenInHistory();
    void KeepRow(std::vector<std::string> Cells, bool Continued);
    std::vector<std::string> CellsOf(int Row) const;
    pid_t Program() const;

public:
    // For the emulator's callback: a row that scrolled off the top.
    void KeepInHistory(std::vector<std::string> Cells);

private:
    bool UnderShell;
    int Master = -1;
    int Slave = -1;
    int PipeToStdin = -1;
    int PipeFromStdout = -1;
    pid_t Child = -1;
    int ExitStatus = -1;
    int Rows;
    int Columns;
    bool RowsReported;
    termios FoundMode{};
    VTerm *Emulator = nullptr;
    VTermScreen *Screen = nullptr;
    std::string Written;
    enum class Parsing { Text, Escape, ControlSequence } Parser = Parsing::Text;
    std::string Parameters;       // of the control sequence being read
    std::vector<bool> Continued;  // for each row of the screen, see Continues
    bool WrapPending = false;     // a character filled the cursor's row, whose wrap waits for the next
    std::vector<std::string> HistoryRows;
    std::vector<std::vector<std::string>> KeptCells;  // the same rows as cells, their trailing blanks too
    std::vector<bool> KeptContinued;
    std::size_t RowsScrolledOff = 0;
};

}  // namespace testing_support
