/*
 * Runs the program under test in a child process, with pipes, a file, a socket or a
 * pseudo-terminal as its streams, and gathers what it writes and how it ends. The piped, file and
 * socket runs share one function that forks, feeds stdin, drains the outputs and reaps the child
 * before one deadline. A terminal session forks in its constructor and then moves only when the
 * test pumps it: bytes from the master side go into a transcript and into a libvterm emulator,
 * whose screen the row, cell and cursor queries read. Queries therefore see only what has been
 * pumped so far, which is why the waiting methods pump between checks.
 */
#include "program_run.h"

#include "exercise_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Turns the forked child into the program. The signal mask survives execve, so it is emptied here;
// otherwise the signals that RunUnderShell blocks would stay blocked in the program.
[[noreturn]] void ExecProgram(const std::vector<std::string> &Env) {
    sigset_t Nothing;
    sigemptyset(&Nothing);
    sigprocmask(SIG_SETMASK, &Nothing, nullptr);
    const rlimit NoCore{0, 0};
    setrlimit(RLIMIT_CORE, &NoCore);  // a death by SIGQUIT leaves no core file behind
    // These pointers lead into the strings of Env, which must stay alive and unchanged until
    // execve; the null entry ends the list, hence the one extra place reserved.
    std::vector<char *> Variables;
    Variables.reserve(Env.size() + 1);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): execve takes char *, and does not write through it
    for (const std::string &Entry : Env) Variables.push_back(const_cast<char *>(Entry.c_str()));
    Variables.push_back(nullptr);
    // Another build of the program can be tried against the tests, such as an
    // older one that a new test must fail on.
    const char *Given = std::getenv("ARRAY_EXERCISE_PROGRAM");  // NOLINT(concurrency-mt-unsafe): the child alone
    const char *Program = Given != nullptr ? Given : ARRAY_EXERCISE_PATH;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): as above
    char *const Arguments[] = {const_cast<char *>(Program), nullptr};
    // NOLINTNEXTLINE(clang-analyzer-optin.taint.GenericTaint): the program the tester chose
    execve(Program, Arguments, Variables.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, which would otherwise run or be written twice.
    _exit(127);
}

// An exit gives its own code, 0 to 255, and a death by signal gives DiedOfSignal plus the signal's
// number. WaitForExit and the destructor also read -1 as "not ended yet".
int DecodeStatus(int Raw) {
    if (WIFEXITED(Raw)) return WEXITSTATUS(Raw);
    if (WIFSIGNALED(Raw)) return DiedOfSignal + WTERMSIG(Raw);
    return -1;
}

// Waits for Child until Deadline, then kills it.
int Reap(pid_t Child, Clock::time_point Deadline) {
    for (;;) {
        int Raw = 0;
        const pid_t Done = waitpid(Child, &Raw, WNOHANG);
        if (Done == Child) return DecodeStatus(Raw);
        if (Clock::now() > Deadline) {
            // SIGKILL cannot be caught, so the blocking waitpid after it returns and leaves no
            // zombie. The result is -1 and not DiedOfSignal + SIGKILL, which keeps a timeout apart
            // from a program that was killed by itself.
            kill(Child, SIGKILL);
            waitpid(Child, &Raw, 0);
            return -1;
        }
        usleep(2000);
    }
}

// A character of the emulator's cells, as UTF-8.
std::string Utf8(std::uint32_t Code) {
    std::string Bytes;
    if (Code < 0x80) {
        Bytes += static_cast<char>(Code);
    } else if (Code < 0x800) {
        // U+00E9 becomes C3 A9: the top five bits, 3, go into the first byte and the low six, 29,
        // into the second.
        Bytes += static_cast<char>(0xC0 | (Code >> 6));
        Bytes += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        // Three bytes carry 16 bits: U+20AC splits into 2, 02 and 2C and gives E2 82 AC.
        Bytes += static_cast<char>(0xE0 | (Code >> 12));
        Bytes += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Bytes += static_cast<char>(0x80 | (Code & 0x3F));
    }
    return Bytes;
}

// Compares field by field, since a memcmp of the whole structure would also look at padding. The
// line discipline and the speeds take no part.
bool SameSettings(const termios &Left, const termios &Right) {
    return Left.c_iflag == Right.c_iflag && Left.c_oflag == Right.c_oflag && Left.c_cflag == Right.c_cflag &&
           Left.c_lflag == Right.c_lflag && std::memcmp(Left.c_cc, Right.c_cc, sizeof Left.c_cc) == 0;
}

// The job-control shell of Leader::UnderShell, on the terminal it leads.
[[noreturn]] void RunUnderShell(const std::vector<std::string> &Env) {
    // Blocked before the fork, so that a SIGUSR1 or SIGUSR2 sent before the shell reaches
    // sigwaitinfo stays pending; by default either would end the shell.
    sigset_t Continuing;
    sigemptyset(&Continuing);
    sigaddset(&Continuing, SIGUSR1);
    sigaddset(&Continuing, SIGUSR2);
    sigprocmask(SIG_BLOCK, &Continuing, nullptr);
    (void)signal(SIGTTOU, SIG_IGN);  // the shell takes the terminal back while the job is stopped
    const pid_t Program = fork();
    if (Program == 0) {
        // Shell and child both set the process group and the foreground group, because either may
        // run first after the fork. The child calls tcsetpgrp from the background, which works
        // only while the inherited SIGTTOU is ignored; the default comes back before the exec, as
        // an ignored signal would stay ignored in the program.
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        (void)signal(SIGTTOU, SIG_DFL);
        ExecProgram(Env);
    }
    setpgid(Program, Program);
    tcsetpgrp(STDIN_FILENO, Program);
    for (;;) {
        int Raw = 0;
        // WUNTRACED makes waitpid return for a stop as well as for an end, so each round of the
        // loop handles one stop.
        if (waitpid(Program, &Raw, WUNTRACED) != Program) _exit(126);
        // The shell passes the end on as its own exit code, a signal as 128 plus its number: death
        // by SIGINT, 2, is seen by the test as an exit with 130, not as DiedOfSignal + 2.
        if (!WIFSTOPPED(Raw)) _exit(WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 128 + WTERMSIG(Raw));
        tcsetpgrp(STDIN_FILENO, getpgrp());
        static const char Stopped[] = "\n[stopped]\n";  // the terminal as found makes each LF a CR LF
        [[maybe_unused]] const ssize_t Written = write(STDOUT_FILENO, Stopped, sizeof Stopped - 1);
        siginfo_t Received{};
        if (sigwaitinfo(&Continuing, &Received) < 0) _exit(125);
        // The terminal is handed over before SIGCONT; a program continued in the background could
        // be stopped again at once by SIGTTIN or SIGTTOU. The negative number sends the signal to
        // the whole group.
        tcsetpgrp(STDIN_FILENO, Program);
        kill(-Program, SIGCONT);
        if (Received.si_signo == SIGUSR2) {  // a stop right after the continue, as many microseconds later as asked
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): siginfo_t's own type
            const auto Stop = Clock::now() + std::chrono::microseconds(Received.si_value.sival_int);
            // Spins instead of sleeping, since a sleep can overshoot a delay of a few microseconds
            // by far.
            while (Clock::now() < Stop) {
            }
            kill(-Program, SIGTSTP);
        }
    }
}

}  // namespace

// Each call gets a numbered folder of its own, so entries made by one process do not overwrite
// each other. The result is the folder, for use as a terminfo directory, or an empty string when
// tic fails.
std::string MadeTerminfo(const std::string &Source) {
    static int Made = 0;
    const std::string Folder = ProcessFolder() + "/terminfo-" + std::to_string(++Made);
    std::filesystem::create_directories(Folder);
    const std::string File = Folder + "/entry.src";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before tic reads it.
    std::ofstream(File) << Source;
    const std::string Command = "tic -x -o '" + Folder + "' '" + File + "' >/dev/null 2>&1";
    return std::system(Command.c_str()) == 0 ? Folder : "";  // NOLINT(cert-env33-c): the test's own command
}

// Starts from a short fixed list, not from the test's own environment, so settings of the tester's
// shell do not reach the program. Entries of Extra are applied in order and replace earlier ones
// of the same name.
std::vector<std::string> Environment(const std::vector<std::string> &Extra) {
    std::vector<std::string> Env{"PATH=/usr/bin:/bin", "TERM=xterm"};
    static const std::vector<std::string> Utf8 = MadeLocale("C.UTF-8");
    Env.insert(Env.end(), Utf8.begin(), Utf8.end());
    // A sanitized build's reports go where the test run looks for them.
    for (const char *Name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char *Value = std::getenv(Name)) Env.push_back(std::string(Name) + "=" + Value);
    }
    for (const std::string &Entry : Extra) {
        // The name keeps its "=": "TERM=vt100" gives "TERM=", which removes "TERM=xterm" but would
        // leave "TERMINFO=..." alone.
        const std::string Name = Entry.substr(0, Entry.find('=') + 1);
        std::erase_if(Env, [&](const std::string &Old) { return Old.starts_with(Name); });
        if (Entry.find('=') != std::string::npos && Entry.back() != '=') Env.push_back(Entry);  // "NAME=" unsets
    }
    return Env;
}

// Makes control bytes visible in failure messages. A line feed is shown and also breaks the line,
// to keep long transcripts readable; bytes from 80 up pass unchanged, so UTF-8 text stays text.
std::string Escaped(const std::string &Bytes) {
    std::string Text;
    for (const char Character : Bytes) {
        // Where char is signed, a byte above 127 would be negative and pass for a control in the
        // test against 0x20.
        const auto Byte = static_cast<unsigned char>(Character);
        if (Byte == '\r') {
            Text += "\\r";
        } else if (Byte == '\n') {
            Text += "\\n\n";
        } else if (Byte == 0x1B) {
            Text += "\\e";
        } else if (Byte < 0x20 || Byte == 0x7F) {
            char Code[8];
            (void)std::snprintf(Code, sizeof Code, "\\x%02X", Byte);
            Text += Code;
        } else {
            Text += Character;
        }
    }
    return Text;
}

namespace {

// Runs the program with stdin Input (closed here once it has started), the
// output as Where says, until it ends or ten seconds pass. Feed, where not
// -1, is the other end of stdin: Bytes are written to it once the program
// runs (and its stdout reader has gone, where it goes after the prompt),
// and it is closed.
PipedRun RunWithStdin(int Input, int Feed, const std::string &Bytes, Stdout Where,
                      const std::vector<std::string> &Env) {
    int Out[2];
    int Err[2];
    if (pipe(Out) != 0 || pipe(Err) != 0) throw std::runtime_error("pipe");
    if (Where == Stdout::ClosedPipe) {  // gone before the program's first write
        close(Out[0]);
        Out[0] = -1;
    }
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Input, STDIN_FILENO);
        if (Where == Stdout::DevFull) {
            const int Full = open("/dev/full", O_WRONLY);
            dup2(Full, STDOUT_FILENO);
        } else {
            dup2(Out[1], STDOUT_FILENO);
        }
        dup2(Err[1], STDERR_FILENO);
        // The child must not keep the writing end of its own stdin, or it would never see the end
        // of its input. Descriptors up to 2 are spared, as they are the streams just set up.
        for (const int Fd : {Input, Feed, Out[0], Out[1], Err[0], Err[1]}) {
            if (Fd > STDERR_FILENO) close(Fd);
        }
        (void)signal(SIGPIPE, SIG_DFL);
        ExecProgram(Env);
    }
    // The test drops its copies of the program's ends. An open Out[1] or Err[1] here would keep
    // the reads below from ever reaching end of file, and an open Input would hide from the writer
    // that the program has gone.
    close(Input);
    close(Out[1]);
    close(Err[1]);
    PipedRun Result{};
    // One deadline covers the exchange below and the reaping after it.
    const auto Deadline = Clock::now() + 10s;
    if (Where == Stdout::ReaderGoneAfterPrompt) {
        const std::string Prompt = "X:= ";
        // One byte at a time, so the reader goes away exactly when the prompt is complete and
        // takes nothing written after it.
        char Byte = 0;
        while (!Result.Output.ends_with(Prompt) && read(Out[0], &Byte, 1) == 1) Result.Output += Byte;
        close(Out[0]);
        Out[0] = -1;
    }
    // The input goes in while the output comes out: a program that echoes
    // what it reads must have its echo read to go on reading.
    std::size_t Fed = 0;
    // With nothing to write, closing at once gives the program its end of input.
    if (Feed >= 0 && Bytes.empty()) {
        close(Feed);
        Feed = -1;
    }
    // A blocking write of an input larger than the pipe's room would keep the loop from reading
    // the output, and both sides could wait for each other.
    if (Feed >= 0) fcntl(Feed, F_SETFL, O_NONBLOCK);
    // poll skips entries with a negative descriptor and clears their revents, so setting fd to -1
    // is enough to retire a stream.
    pollfd Streams[3] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}, {Feed, POLLOUT, 0}};
    std::string *Into[2] = {&Result.Output, &Result.Errors};
    // Ends once both outputs are closed, even if some input was never taken. The 100 ms limit on
    // poll brings the deadline up for a check when the program is silent.
    while (Clock::now() < Deadline && (Streams[0].fd >= 0 || Streams[1].fd >= 0)) {
        if (poll(Streams, 3, 100) <= 0) continue;
        if (Streams[2].fd >= 0 && Streams[2].revents != 0) {
            // A pipe may take only part of the bytes; Fed remembers where the next write goes on.
            const ssize_t Written = write(Streams[2].fd, Bytes.data() + Fed, Bytes.size() - Fed);
            if (Written > 0) Fed += static_cast<std::size_t>(Written);
            if (Fed == Bytes.size() || (Written < 0 && errno != EAGAIN && errno != EINTR)) {
                close(Streams[2].fd);  // all of it, or the program has gone
                Streams[2].fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up included, so bytes still in the pipe are
            // collected before read returns 0 and the stream is closed.
            if (Streams[i].fd < 0 || Streams[i].revents == 0) continue;
            char Chunk[4096];
            const ssize_t Count = read(Streams[i].fd, Chunk, sizeof Chunk);
            if (Count > 0) {
                Into[i]->append(Chunk, static_cast<std::size_t>(Count));
            } else if (Count == 0 || errno != EINTR) {
                close(Streams[i].fd);
                Streams[i].fd = -1;
            }
        }
    }
    for (const pollfd &Stream : Streams) {
        if (Stream.fd >= 0) close(Stream.fd);
    }
    Result.Status = Reap(Child, Deadline);
    return Result;
}

}  // namespace

PipedRun RunPiped(const std::string &Input, Stdout Where, const std::vector<std::string> &Env) {
    int In[2];
    if (pipe(In) != 0) throw std::runtime_error("pipe");
    (void)signal(SIGPIPE, SIG_IGN);
    // SIGPIPE is ignored in the test process, so writing to a program that ended early fails with
    // an error and closes the feed, where the default would kill the test. The child goes back to
    // the default before it starts the program.
    return RunWithStdin(In[0], In[1], Input, Where, Env);
}

PipedRun RunWithFile(const std::string &Path, const std::vector<std::string> &Env) {
    const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0) throw std::runtime_error("opening " + Path);
    return RunWithStdin(File, -1, "", Stdout::Pipe, Env);
}

// The messages are sent before the program starts, so together they must fit into the socket's
// buffer; nobody reads yet to make room.
SocketRun RunWithSocket(int SocketType, const std::vector<std::string> &Messages, const std::vector<std::string> &Env) {
    int Ends[2];
    if (socketpair(AF_UNIX, SocketType, 0, Ends) != 0) throw std::runtime_error("socketpair");
    for (const std::string &Message : Messages) {
        if (send(Ends[0], Message.data(), Message.size(), 0) != static_cast<ssize_t>(Message.size()))
            throw std::runtime_error(std::string("sending a message: ") + std::strerror(errno));
    }
    // A datagram socket has no end of stream to report; the read of an empty message returns 0,
    // which a reader takes for the end.
    if (SocketType == SOCK_DGRAM) send(Ends[0], "", 0, 0);
    shutdown(Ends[0], SHUT_WR);
    const int Later = dup(Ends[1]);  // a later reader's copy of the program's end
    if (Later < 0) throw std::runtime_error("dup");
    // RunWithStdin closes Ends[1], but Later refers to the same socket and its queue, so what the
    // program left can still be received afterwards.
    SocketRun Result{RunWithStdin(Ends[1], -1, "", Stdout::Pipe, Env), ""};
    char Chunk[65536];
    // MSG_DONTWAIT ends the loop when the queue is empty instead of waiting; an empty message ends
    // it too.
    for (ssize_t Count = 0; (Count = recv(Later, Chunk, sizeof Chunk, MSG_DONTWAIT)) > 0;)
        Result.Unread.append(Chunk, static_cast<std::size_t>(Count));
    close(Later);
    close(Ends[0]);
    return Result;
}

// Opens the pseudo-terminal, prepares pipes and emulator, and only then forks, so that nothing the
// program writes can come before there is a place for it. The test keeps both the master and the
// slave side open.
TerminalSession::TerminalSession(const std::vector<std::string> &Env, const TerminalSetup &Setup)
    : Rows(Setup.Rows), Columns(Setup.Columns) {
    // A cooked terminal as a login shell leaves it.
    termios Mode{};
    Mode.c_iflag = ICRNL | IXON | IUTF8;
    Mode.c_oflag = OPOST | ONLCR;
    Mode.c_cflag = CS8 | CREAD | B38400;
    // Without ICANON, the VMIN of 1 and VTIME of 0 below make a read return as soon as one byte is
    // there.
    Mode.c_lflag = ISIG | (Setup.Canonical ? ICANON : 0U) | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    const unsigned char Controls[][2] = {{VINTR, 0x03},  {VQUIT, 0x1C}, {VERASE, 0x7F}, {VKILL, 0x15}, {VEOF, 0x04},
                                         {VSTART, 0x11}, {VSTOP, 0x13}, {VSUSP, 0x1A},  {VMIN, 1},     {VTIME, 0}};
    for (const auto &Control : Controls) Mode.c_cc[Control[0]] = Control[1];
    cfsetspeed(&Mode, B38400);
    // The width told to the program may differ from the emulator's: a negative setting means the
    // true one, while 0 is reported as 0.
    const int Reported = Setup.ReportedColumns < 0 ? Columns : Setup.ReportedColumns;
    const winsize Size{static_cast<unsigned short>(Rows), static_cast<unsigned short>(Reported), 0, 0};
    if (openpty(&Master, &Slave, nullptr, &Mode, &Size) != 0) throw std::runtime_error("openpty");
    // Read back from the terminal rather than copied from Mode, so SettingsUnchanged compares two
    // answers of the same call.
    tcgetattr(Slave, &Found);
    int StdinEnds[2] = {-1, -1};
    if (Setup.Input == Stdin::Pipe && pipe(StdinEnds) != 0) throw std::runtime_error("pipe");
    PipeToStdin = StdinEnds[1];
    int StdoutEnds[2] = {-1, -1};
    if (Setup.Output != StdoutTo::Terminal) {
        // Non-blocking so that the filling loop ends: once the pipe has no room for 4096 more
        // bytes, write returns -1 instead of waiting.
        if (pipe2(StdoutEnds, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        const std::string Filling(4096, 'f');
        while (Setup.Output == StdoutTo::FullPipe && write(StdoutEnds[1], Filling.data(), Filling.size()) > 0) {
        }
        fcntl(StdoutEnds[1], F_SETFL, 0);  // the program's writes block, as a pipe's do
        PipeFromStdout = StdoutEnds[0];
    }

    Emulator = vterm_new(Rows, Columns);
    vterm_set_utf8(Emulator, 1);
    Screen = vterm_obtain_screen(Emulator);
    // Static because libvterm keeps the pointer and does not copy the structure. The session's own
    // address goes along as user data, so the object must stay where it is while the emulator
    // lives.
    static const VTermScreenCallbacks Callbacks = [] {
        VTermScreenCallbacks Each{};
        Each.sb_pushline = [](int Cells, const VTermScreenCell *Row, void *Session) {
            std::string Text;
            for (int Column = 0; Column < Cells; ++Column) {
                // An unused cell holds 0 and counts as a blank. Only the first code of a cell is
                // taken, so combining characters are left out.
                const std::uint32_t Code = Row[Column].chars[0] == 0 ? ' ' : Row[Column].chars[0];
                Text += Utf8(Code);
            }
            static_cast<TerminalSession *>(Session)->KeepInHistory(Text);
            return 1;
        };
        return Each;
    }();
    vterm_screen_set_callbacks(Screen, &Callbacks, this);
    vterm_screen_reset(Screen, 1);

    Child = fork();
    if (Child == 0) {
        // A master side left open in the child would keep the terminal alive after HangUp closes
        // the test's copy.
        close(Master);
        login_tty(Slave);  // the child's copy; the test keeps its own to read the settings
        // Must follow login_tty, which puts the terminal on all three standard streams and would
        // undo these. Standard error stays on the terminal.
        if (StdinEnds[0] >= 0) dup2(StdinEnds[0], STDIN_FILENO);
        if (StdoutEnds[1] >= 0) dup2(StdoutEnds[1], STDOUT_FILENO);
        for (const int Fd : {StdinEnds[0], StdinEnds[1], StdoutEnds[0], StdoutEnds[1]}) {
            if (Fd >= 0) close(Fd);
        }
        // Ignored signals stay ignored across execve, so the program starts with them as if its
        // parent had set them so.
        for (const int Number : Setup.Ignored) (void)signal(Number, SIG_IGN);
        if (Setup.Kind == Leader::UnderShell) RunUnderShell(Env);
        ExecProgram(Env);
    }
    for (const int Fd : {StdinEnds[0], StdoutEnds[1]}) {
        if (Fd >= 0) close(Fd);
    }
}

TerminalSession::~TerminalSession() {
    // ExitStatus is set once the child has been reaped; its number may then belong to another
    // process and must not be signalled.
    if (ExitStatus == -1 && Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    close(Master);
    close(Slave);
    for (const int Fd : {PipeToStdin, PipeFromStdout}) {
        if (Fd >= 0) close(Fd);
    }
    vterm_free(Emulator);
}

// Goes to the process the constructor forked, which under Leader::UnderShell is the shell and not
// the program.
void TerminalSession::Signal(int Number) const { kill(Child, Number); }

// Works in a fixed order: take waiting output at the old size, lay out the rows for the new width,
// resize and redraw the emulator, and tell the kernel last. TIOCSWINSZ sends SIGWINCH to the
// foreground group, so the program's answer must find the emulator already at its new size.
void TerminalSession::Resize(int NewRows, int NewColumns, RowsOnResize Kind, int ReportedColumns) {
    // A terminal shows what was written before it was resized at the old
    // size; so does the emulator, once it has taken all that is waiting.
    pollfd Output{Master, POLLIN, 0};
    while (poll(&Output, 1, 0) > 0 && (Output.revents & POLLIN) != 0) Pump(0ms);
    // Rewrapping: every row is a line of its own (the program ends each full
    // row with a line break), cut into rows of the new width; the cursor
    // stays with the character it stood on, and rows that no longer fit
    // above it leave the screen at the top.
    std::vector<std::vector<std::string>> Rewrapped;
    std::vector<std::string> LeftTheTop;  // rows a rewrap pushed off the top, into the history
    const VTermPos Before{CursorRow(), CursorColumn()};
    VTermPos Cursor = Before;
    if (Kind == RowsOnResize::Rewrapped) {
        for (int RowNumber = 0; RowNumber < Rows; ++RowNumber) {
            std::vector<std::string> Cells;
            Cells.reserve(static_cast<std::size_t>(std::max(Columns, Before.col)));
            for (int Column = 0; Column < Columns; ++Column) Cells.push_back(Cell(RowNumber, Column));
            while (!Cells.empty() && Cells.back() == " ") Cells.pop_back();
            if (RowNumber == Before.row) {
                while (static_cast<int>(Cells.size()) < Before.col) Cells.emplace_back(" ");
                // A cursor at column 50 goes, for a new width of 20, two rows below the first
                // piece of its row, to column 10.
                Cursor =
                    VTermPos{static_cast<int>(Rewrapped.size()) + Before.col / NewColumns, Before.col % NewColumns};
            }
            std::size_t Start = 0;
            // The body runs at least once, so an empty row still yields one empty row. A row of 45
            // cells at width 20 becomes pieces of 20, 20 and 5.
            do {
                const std::size_t End = std::min(Cells.size(), Start + static_cast<std::size_t>(NewColumns));
                Rewrapped.emplace_back(Cells.begin() + static_cast<std::ptrdiff_t>(Start),
                                       Cells.begin() + static_cast<std::ptrdiff_t>(End));
                Start = End;
            } while (Start < Cells.size());
        }
        while (static_cast<int>(Rewrapped.size()) <= Cursor.row) Rewrapped.emplace_back();
        // With the cursor on row 26 and 24 new rows, 26 - 24 + 1 = 3 rows leave and the cursor
        // ends on row 23, the last one.
        const int Gone = std::max(0, Cursor.row - NewRows + 1);
        for (int RowNumber = 0; RowNumber < Gone; ++RowNumber) {
            std::string Text;
            for (const std::string &Character : Rewrapped[static_cast<std::size_t>(RowNumber)]) Text += Character;
            LeftTheTop.push_back(WithoutTrailingBlanks(Text));
        }
        Rewrapped.erase(Rewrapped.begin(), Rewrapped.begin() + Gone);
        Cursor.row -= Gone;
    }
    Rows = NewRows;
    Columns = NewColumns;
    const std::size_t KeptBefore = Kept.size();  // the emulator's own resize moves nothing into the history
    vterm_set_size(Emulator, Rows, Columns);
    if (Kind == RowsOnResize::Rewrapped) {
        // Written straight to the emulator and not through Feed, which would take this clear for
        // one of the program's and copy the screen into the history.
        std::string Layout = "\x1b[H\x1b[2J";
        for (int RowNumber = 0; RowNumber < std::min(Rows, static_cast<int>(Rewrapped.size())); ++RowNumber) {
            // Each row is placed by its number, counted from 1, because line breaks at the bottom
            // would scroll the screen.
            Layout += "\x1b[" + std::to_string(RowNumber + 1) + "H";
            for (const std::string &Character : Rewrapped[static_cast<std::size_t>(RowNumber)]) Layout += Character;
        }
        Layout += "\x1b[" + std::to_string(Cursor.row + 1) + ";" + std::to_string(Cursor.col + 1) + "H";
        vterm_input_write(Emulator, Layout.data(), Layout.size());
    }
    // Drops rows that the emulator's resize pushed through the sb_pushline callback; only those
    // computed above as leaving the top are added.
    Kept.resize(KeptBefore);
    Kept.insert(Kept.end(), LeftTheTop.begin(), LeftTheTop.end());
    const winsize Size{static_cast<unsigned short>(Rows),
                       static_cast<unsigned short>(ReportedColumns < 0 ? Columns : ReportedColumns), 0, 0};
    ioctl(Master, TIOCSWINSZ, &Size);
}

// Reaches the emulator alone: neither the program nor the transcript sees this text.
void TerminalSession::ShowBeforehand(const std::string &Text) { Feed(Text); }

// Meant for Leader::UnderShell, whose shell waits for this signal after a stop; without the shell
// it would go to the program itself.
void TerminalSession::Continue() const { kill(Child, SIGUSR1); }

void TerminalSession::ContinueAndStopAgain(int DelayMicroseconds) const {
    sigval Delay{};
    Delay.sival_int = DelayMicroseconds;  // NOLINT(cppcoreguidelines-pro-type-union-access): sigqueue's own type
    sigqueue(Child, SIGUSR2, Delay);
}

// Counts the marks RunUnderShell writes, so a stop shows up only after its mark has been pumped
// into the transcript.
int TerminalSession::Stops() const {
    int Count = 0;
    for (std::size_t At = Written.find("[stopped]"); At != std::string::npos; At = Written.find("[stopped]", At + 1))
        ++Count;
    return Count;
}

// With no other copy of the master open, closing it hangs up the terminal. The -1 makes later
// calls of Pump wait out their time and read nothing.
void TerminalSession::HangUp() {
    close(Master);
    Master = -1;
}

// The bytes pass through the terminal's line discipline like typed keys: 03 raises SIGINT while
// ISIG is set and is read as a byte otherwise.
void TerminalSession::Send(const std::string &Keys) const {
    [[maybe_unused]] const ssize_t Sent = write(Master, Keys.data(), Keys.size());
}

void TerminalSession::SendToPipe(const std::string &Bytes) const {
    [[maybe_unused]] const ssize_t Sent = write(PipeToStdin, Bytes.data(), Bytes.size());
}

void TerminalSession::ClosePipe() {
    close(PipeToStdin);
    PipeToStdin = -1;
}

// Takes at most one chunk of 4096 bytes per call, so callers loop. Transcript and emulator get the
// same bytes in the same order.
void TerminalSession::Pump(std::chrono::milliseconds Wait) {
    pollfd Output{Master, POLLIN, 0};
    if (poll(&Output, 1, static_cast<int>(Wait.count())) <= 0) return;
    char Chunk[4096];
    const ssize_t Count = read(Master, Chunk, sizeof Chunk);
    if (Count <= 0) return;
    Written.append(Chunk, static_cast<std::size_t>(Count));
    Feed(std::string(Chunk, static_cast<std::size_t>(Count)));
}

void TerminalSession::KeepInHistory(const std::string &Row) { Kept.push_back(WithoutTrailingBlanks(Row)); }

// The rows down to the last that holds anything.
void TerminalSession::KeepScreenInHistory() {
    int Last = Rows - 1;
    while (Last >= 0 && Row(Last).empty()) --Last;
    for (int RowNumber = 0; RowNumber <= Last; ++RowNumber) Kept.push_back(Row(RowNumber));
}

// Splits the output at each "ESC [2J", so the screen can be copied into the history just before
// the emulator erases it.
void TerminalSession::Feed(const std::string &Bytes) {
    static const std::string Clear = "\x1b[2J";
    std::string Input = Unfed + Bytes;
    Unfed.clear();
    for (std::size_t At = 0;;) {
        const std::size_t Found = Input.find(Clear, At);
        if (Found == std::string::npos) {
            // A clear cut short at the end waits for the rest.
            std::size_t Keep = 0;
            // Tries the longest beginning first: output ending in "ESC [" fails with three bytes,
            // matches with two, and those two wait in Unfed. Passing them on now would let the
            // clear complete unnoticed with the next chunk.
            for (std::size_t Part = Clear.size() - 1; Part > 0 && Keep == 0; --Part) {
                if (Input.size() - At >= Part && Input.compare(Input.size() - Part, Part, Clear, 0, Part) == 0)
                    Keep = Part;
            }
            vterm_input_write(Emulator, Input.data() + At, Input.size() - At - Keep);
            Unfed = Input.substr(Input.size() - Keep);
            return;
        }
        vterm_input_write(Emulator, Input.data() + At, Found - At);
        KeepScreenInHistory();
        At = Found;
        vterm_input_write(Emulator, Input.data() + At, Clear.size());
        At += Clear.size();
    }
}

// The condition is checked before the first pump, so one that already holds returns at once; it is
// checked again after each pump.
bool TerminalSession::WaitUntil(const std::function<bool()> &Condition, std::chrono::milliseconds Limit) {
    const auto Deadline = Clock::now() + Limit;
    while (!Condition()) {
        if (Clock::now() > Deadline) return false;
        Pump(10ms);
    }
    return true;
}

bool TerminalSession::WaitForText(int RowNumber, const std::string &Text, std::chrono::milliseconds Limit) {
    return WaitUntil([&] { return Row(RowNumber) == Text; }, Limit);
}

// Keeps pumping for the whole time, even when output has stopped, so a test can also show that
// nothing more comes.
void TerminalSession::Settle(std::chrono::milliseconds Time) {
    const auto Deadline = Clock::now() + Time;
    while (Clock::now() < Deadline) Pump(10ms);
}

int TerminalSession::WaitForExit(std::chrono::milliseconds Limit) {
    const auto Deadline = Clock::now() + Limit;
    // Pumps while it waits, since a program blocked on a full terminal buffer could never end. At
    // the limit ExitStatus stays -1, so the call can be repeated and the destructor still kills
    // the child.
    while (ExitStatus == -1) {
        int Raw = 0;
        if (waitpid(Child, &Raw, WNOHANG) == Child) {
            ExitStatus = DecodeStatus(Raw);
            break;
        }
        if (Clock::now() > Deadline) return -1;
        Pump(5ms);
    }
    Settle(50ms);  // what the program wrote just before it ended
    return ExitStatus;
}

std::string TerminalSession::Cell(int RowNumber, int Column) const {
    VTermScreenCell Cell{};
    vterm_screen_get_cell(Screen, VTermPos{RowNumber, Column}, &Cell);
    return Utf8(Cell.chars[0] == 0 ? ' ' : Cell.chars[0]);
}

std::string TerminalSession::Row(int RowNumber) const {
    std::string Text;
    std::size_t Kept = 0;
    for (int Column = 0; Column < Columns; ++Column) {
        Text += Cell(RowNumber, Column);
        // Kept counts bytes, not columns, up to the last cell that is not blank. Looking at the
        // last byte is enough, as the bytes of a longer UTF-8 character are all above 7F.
        if (Text.back() != ' ') Kept = Text.size();
    }
    Text.resize(Kept);
    return Text;
}

int TerminalSession::CursorRow() const {
    VTermPos Position{};
    vterm_state_get_cursorpos(vterm_obtain_state(Emulator), &Position);
    return Position.row;
}

int TerminalSession::CursorColumn() const {
    VTermPos Position{};
    vterm_state_get_cursorpos(vterm_obtain_state(Emulator), &Position);
    return Position.col;
}

std::string TerminalSession::Describe() const {
    std::string Text =
        "screen (cursor at row " + std::to_string(CursorRow()) + ", column " + std::to_string(CursorColumn()) + "):\n";
    for (int RowNumber = 0; RowNumber < Rows; ++RowNumber) {
        Text += (RowNumber < 10 ? " " : "") + std::to_string(RowNumber) + "|" + Row(RowNumber) + "\n";
    }
    return Text + "transcript:\n" + Escaped(Written) + "\n";
}

bool TerminalSession::SettingsUnchanged() const {
    termios Now{};
    tcgetattr(Slave, &Now);
    return SameSettings(Found, Now);
}

// Takes the waiting bytes out of the terminal, so a second call does not find them again.
std::string TerminalSession::UnreadInput() const {
    termios Mode{};
    tcgetattr(Slave, &Mode);
    termios Reading = Mode;
    // Leaving canonical mode makes an unfinished line readable too, and VMIN and VTIME of 0 let
    // read return 0 on an empty queue instead of waiting.
    Reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    Reading.c_cc[VMIN] = 0;
    Reading.c_cc[VTIME] = 0;
    // TCSANOW keeps the queued input, where TCSAFLUSH would discard the very bytes to be read.
    tcsetattr(Slave, TCSANOW, &Reading);
    std::string Unread;
    char Chunk[256];
    for (ssize_t Count = 0; (Count = read(Slave, Chunk, sizeof Chunk)) > 0;)
        Unread.append(Chunk, static_cast<std::size_t>(Count));
    tcsetattr(Slave, TCSANOW, &Mode);
    return Unread;
}

}  // namespace testing_support
