// Runs of the program in a pseudo-terminal whose output feeds libvterm, under
// a small job-control shell where asked, with the terminal's history kept
// and its rows kept or rewrapped on a resize.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "exercise_screen.h"
#include "program_run.h"
#include "program_start.h"
#include "rewrap.h"

namespace testing_support {
namespace {

// A character of the emulator's cells, as UTF-8.
std::string Utf8(std::uint32_t Code) {
    std::string Bytes;
    if (Code < 0x80) {
        Bytes += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Bytes += static_cast<char>(0xC0 | (Code >> 6));
        Bytes += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Bytes += static_cast<char>(0xE0 | (Code >> 12));
        Bytes += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Bytes += static_cast<char>(0x80 | (Code & 0x3F));
    }
    return Bytes;
}

bool SameSettings(const termios &Left, const termios &Right) {
    return Left.c_iflag == Right.c_iflag && Left.c_oflag == Right.c_oflag && Left.c_cflag == Right.c_cflag &&
           Left.c_lflag == Right.c_lflag && std::memcmp(Left.c_cc, Right.c_cc, sizeof Left.c_cc) == 0;
}

// The shell's controlling terminal, whatever stdin is (a pipe, for some tests).
int ShellTerminal = -1;

// The shell takes the terminal's foreground for itself, the program
// running on in the background, as a shell's job control may.
extern "C" void TakeTheForeground(int /*Signal*/) { tcsetpgrp(ShellTerminal, getpgrp()); }

// The job-control shell of Leader::UnderShell, on the terminal it leads.
[[noreturn]] void RunUnderShell(const std::vector<std::string> &Env) {
    sigset_t Continuing;
    sigemptyset(&Continuing);
    sigaddset(&Continuing, SIGUSR1);
    sigaddset(&Continuing, SIGUSR2);
    sigprocmask(SIG_BLOCK, &Continuing, nullptr);
    (void)signal(SIGTTOU, SIG_IGN);  // the shell takes the terminal back while the job is stopped
    ShellTerminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    const pid_t Program = fork();
    if (Program == 0) {
        setpgid(0, 0);
        tcsetpgrp(ShellTerminal, getpid());
        (void)signal(SIGTTOU, SIG_DFL);
        ExecProgram(Env);
    }
    setpgid(Program, Program);
    tcsetpgrp(ShellTerminal, Program);
    struct sigaction Backgrounding = {};
    Backgrounding.sa_handler = TakeTheForeground;
    Backgrounding.sa_flags = SA_RESTART;
    sigaction(SIGURG, &Backgrounding, nullptr);
    for (;;) {
        int Raw = 0;
        if (waitpid(Program, &Raw, WUNTRACED) != Program) _exit(126);
        if (!WIFSTOPPED(Raw)) _exit(WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 128 + WTERMSIG(Raw));
        tcsetpgrp(ShellTerminal, getpgrp());
        static const char Stopped[] = "\n[stopped]\n";  // the terminal as found makes each LF a CR LF
        [[maybe_unused]] const ssize_t Written = write(STDOUT_FILENO, Stopped, sizeof Stopped - 1);
        siginfo_t Received{};
        if (sigwaitinfo(&Continuing, &Received) < 0) _exit(125);
        tcsetpgrp(ShellTerminal, Program);
        kill(-Program, SIGCONT);
        if (Received.si_signo == SIGUSR2) {  // a stop right after the continue, as many microseconds later as asked
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): siginfo_t's own type
            const auto Stop = Clock::now() + std::chrono::microseconds(Received.si_value.sival_int);
            while (Clock::now() < Stop) {
            }
            kill(-Program, SIGTSTP);
        }
    }
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string> &Env, const TerminalSetup &Setup)
    : UnderShell(Setup.Kind == Leader::UnderShell),
      Rows(Setup.Rows),
      Columns(Setup.Columns),
      RowsReported(Setup.RowsReported) {
    // A cooked terminal as a login shell leaves it.
    termios Mode{};
    Mode.c_iflag = ICRNL | IXON | IUTF8;
    Mode.c_oflag = OPOST | ONLCR;
    Mode.c_cflag = CS8 | CREAD | B38400;
    Mode.c_lflag = ISIG | (Setup.Canonical ? ICANON : 0U) | (Setup.Echo ? ECHO : 0U) | ECHOE | ECHOK | ECHOCTL |
                   ECHOKE | IEXTEN | (Setup.StopBackgroundWrites ? TOSTOP : 0U);
    const unsigned char Controls[][2] = {{VINTR, 0x03},  {VQUIT, 0x1C}, {VERASE, 0x7F}, {VKILL, 0x15}, {VEOF, 0x04},
                                         {VSTART, 0x11}, {VSTOP, 0x13}, {VSUSP, 0x1A},  {VMIN, 1},     {VTIME, 0}};
    for (const auto &Control : Controls) Mode.c_cc[Control[0]] = Control[1];
    cfsetspeed(&Mode, B38400);
    const int Reported = Setup.ReportedColumns < 0 ? Columns : Setup.ReportedColumns;
    const winsize Size{static_cast<unsigned short>(RowsReported ? Rows : 0), static_cast<unsigned short>(Reported), 0,
                       0};
    if (openpty(&Master, &Slave, nullptr, &Mode, &Size) != 0) throw std::runtime_error("openpty");
    tcgetattr(Slave, &FoundMode);
    int StdinEnds[2] = {-1, -1};
    if (Setup.Input == Stdin::Pipe && pipe(StdinEnds) != 0) throw std::runtime_error("pipe");
    PipeToStdin = StdinEnds[1];
    int StdoutEnds[2] = {-1, -1};
    if (Setup.Output != StdoutTo::Terminal) {
        if (pipe2(StdoutEnds, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        const std::string Filling(4096, 'f');
        while (Setup.Output == StdoutTo::FullPipe && write(StdoutEnds[1], Filling.data(), Filling.size()) > 0) {
        }
        fcntl(StdoutEnds[1], F_SETFL, 0);  // the program's writes block, as a pipe's do
        PipeFromStdout = StdoutEnds[0];
    }

    Emulator = vterm_new(Rows, Columns);
    vterm_set_utf8(Emulator, Setup.Utf8 ? 1 : 0);
    Screen = vterm_obtain_screen(Emulator);
    static const VTermScreenCallbacks Callbacks = [] {
        VTermScreenCallbacks Each{};
        Each.sb_pushline = [](int Cells, const VTermScreenCell *Row, void *Session) {
            std::vector<std::string> Characters;
            Characters.reserve(static_cast<std::size_t>(Cells));
            for (int Column = 0; Column < Cells; ++Column)
                Characters.push_back(Utf8(Row[Column].chars[0] == 0 ? ' ' : Row[Column].chars[0]));
            static_cast<TerminalSession *>(Session)->KeepInHistory(std::move(Characters));
            return 1;
        };
        return Each;
    }();
    vterm_screen_set_callbacks(Screen, &Callbacks, this);
    vterm_screen_reset(Screen, 1);
    Continued.assign(static_cast<std::size_t>(Rows), false);

    Child = fork();
    if (Child == 0) {
        close(Master);
        login_tty(Slave);  // the child's copy; the test keeps its own to read the settings
        if (StdinEnds[0] >= 0) dup2(StdinEnds[0], STDIN_FILENO);
        if (Setup.StdinFrom >= 0) dup2(Setup.StdinFrom, STDIN_FILENO);
        if (StdoutEnds[1] >= 0) dup2(StdoutEnds[1], STDOUT_FILENO);
        for (const int Fd : {StdinEnds[0], StdinEnds[1], StdoutEnds[0], StdoutEnds[1]}) {
            if (Fd >= 0) close(Fd);
        }
        for (const int Number : Setup.Ignored) (void)signal(Number, SIG_IGN);
        if (Setup.Kind == Leader::UnderShell) RunUnderShell(Env);
        ExecProgram(Env, Setup.Blocked);
    }
    for (const int Fd : {StdinEnds[0], StdoutEnds[1]}) {
        if (Fd >= 0) close(Fd);
    }
}

TerminalSession::~TerminalSession() {
    if (ExitStatus == -1 && Child > 0) {
        // Ended as a terminal's close or a service manager would end it, so
        // that a coverage build writes its counts whole, not cut short by
        // SIGKILL; one that does not end within a second is killed (Reap).
        kill(Child, SIGTERM);
        kill(Child, SIGCONT);
        (void)Reap(Child, Clock::now() + 1s);
    }
    close(Master);
    close(Slave);
    for (const int Fd : {PipeToStdin, PipeFromStdout}) {
        if (Fd >= 0) close(Fd);
    }
    vterm_free(Emulator);
}

pid_t TerminalSession::Program() const {
    if (!UnderShell) return Child;
    // The shell's one child, once it has one.
    const std::string Children = "/proc/" + std::to_string(Child) + "/task/" + std::to_string(Child) + "/children";
    for (int Tries = 0; Tries < 500; ++Tries) {
        pid_t Grandchild = 0;
        if ((std::ifstream(Children) >> Grandchild) && Grandchild > 0) return Grandchild;
        usleep(2000);
    }
    return Child;
}

void TerminalSession::Signal(int Number) const { kill(Program(), Number); }

void TerminalSession::Resize(int NewRows, int NewColumns, RowsOnResize Kind, int ReportedColumns) {
    // A terminal shows what was written before it was resized at the old
    // size; so does the emulator, once it has taken all that is waiting.
    pollfd Output{Master, POLLIN, 0};
    while (poll(&Output, 1, 0) > 0 && (Output.revents & POLLIN) != 0) Pump(0ms);
    // A size that does not change moves nothing, in a terminal as here.
    const bool Rewrapping = Kind != RowsOnResize::Kept && (NewRows != Rows || NewColumns != Columns);
    RewrappedScreen Rewrapped{};
    if (Rewrapping) {
        RowsOfCells Cells;
        for (int RowNumber = 0; RowNumber < Rows; ++RowNumber) Cells.Rows.push_back(CellsOf(RowNumber));
        Cells.Continued = Continued;
        Rewrapped = Rewrap({KeptCells, KeptContinued}, Cells, CursorRow(), WrapPending ? Columns : CursorColumn(),
                           NewRows, NewColumns, Kind == RowsOnResize::Rewrapped ? Anchor::Cursor : Anchor::Bottom);
    }
    Rows = NewRows;
    Columns = NewColumns;
    const std::size_t KeptBefore = HistoryRows.size();  // the emulator's own resize moves nothing into the history
    vterm_set_size(Emulator, Rows, Columns);
    HistoryRows.resize(KeptBefore);
    KeptCells.resize(KeptBefore);
    KeptContinued.resize(KeptBefore);
    Continued.resize(static_cast<std::size_t>(Rows), false);
    if (Rewrapping) {
        std::string Layout = "\x1b[H\x1b[2J";
        for (std::size_t RowNumber = 0; RowNumber < Rewrapped.Screen.Rows.size(); ++RowNumber) {
            Layout += "\x1b[" + std::to_string(RowNumber + 1) + "H";
            for (const std::string &Character : Rewrapped.Screen.Rows[RowNumber]) Layout += Character;
        }
        // A cursor past a full row waits at its end, as written there.
        const bool AtTheEnd = Rewrapped.CursorColumn == Columns;
        Layout += "\x1b[" + std::to_string(Rewrapped.CursorRow + 1) + ";" +
                  std::to_string(AtTheEnd ? Columns : Rewrapped.CursorColumn + 1) + "H";
        if (AtTheEnd) Layout += Rewrapped.Screen.Rows[static_cast<std::size_t>(Rewrapped.CursorRow)].back();
        vterm_input_write(Emulator, Layout.data(), Layout.size());
        WrapPending = AtTheEnd;
        Continued = Rewrapped.Screen.Continued;
        Continued.resize(static_cast<std::size_t>(Rows), false);
        HistoryRows.clear();
        KeptCells.clear();
        KeptContinued.clear();
        for (std::size_t Row = 0; Row < Rewrapped.History.Rows.size(); ++Row)
            KeepRow(Rewrapped.History.Rows[Row], Rewrapped.History.Continued[Row]);
    }
    const winsize Size{static_cast<unsigned short>(RowsReported ? Rows : 0),
                       static_cast<unsigned short>(ReportedColumns < 0 ? Columns : ReportedColumns), 0, 0};
    ioctl(Master, TIOCSWINSZ, &Size);
}

void TerminalSession::ShowBeforehand(const std::string &Text) { Feed(Text); }

void TerminalSession::Continue() const { kill(Child, SIGUSR1); }

void TerminalSession::PutInBackground() const { kill(Child, SIGURG); }

void TerminalSession::ContinueAndStopAgain(int DelayMicroseconds) const {
    sigval Delay{};
    Delay.sival_int = DelayMicroseconds;  // NOLINT(cppcoreguidelines-pro-type-union-access): sigqueue's own type
    sigqueue(Child, SIGUSR2, Delay);
}

int TerminalSession::Stops() const {
    int Count = 0;
    for (std::size_t At = Written.find("[stopped]"); At != std::string::npos; At = Written.find("[stopped]", At + 1))
        ++Count;
    return Count;
}

void TerminalSession::HangUp() {
    close(Master);
    Master = -1;
}

void TerminalSession::SetCanonical(bool Canonical) const {
    termios Mode{};
    tcgetattr(Slave, &Mode);
    Mode.c_lflag = Canonical ? Mode.c_lflag | ICANON : Mode.c_lflag & ~static_cast<tcflag_t>(ICANON);
    Mode.c_cc[VMIN] = 1;
    Mode.c_cc[VTIME] = 0;
    tcsetattr(Slave, TCSANOW, &Mode);
}

void TerminalSession::PutTheFoundModeBack() const { tcsetattr(Slave, TCSANOW, &FoundMode); }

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

void TerminalSession::Pump(std::chrono::milliseconds Wait) {
    pollfd Output{Master, POLLIN, 0};
    if (poll(&Output, 1, static_cast<int>(Wait.count())) <= 0) return;
    char Chunk[4096];
    const ssize_t Count = read(Master, Chunk, sizeof Chunk);
    if (Count <= 0) return;
    Written.append(Chunk, static_cast<std::size_t>(Count));
    Feed(std::string(Chunk, static_cast<std::size_t>(Count)));
}

void TerminalSession::KeepRow(std::vector<std::string> Cells, bool RowContinued) {
    std::string Text;
    for (const std::string &Character : Cells) Text += Character;
    HistoryRows.push_back(WithoutTrailingBlanks(Text));
    KeptCells.push_back(std::move(Cells));
    KeptContinued.push_back(RowContinued);
}

// The top row leaves the screen, and what the rows below it continue into
// moves up with them.
void TerminalSession::KeepInHistory(std::vector<std::string> Cells) {
    KeepRow(std::move(Cells), Continued.front());
    Continued.erase(Continued.begin());
    Continued.push_back(false);
    ++RowsScrolledOff;
}

// The rows down to the last that holds anything.
void TerminalSession::KeepScreenInHistory() {
    int Last = Rows - 1;
    while (Last >= 0 && Row(Last).empty()) --Last;
    for (int RowNumber = 0; RowNumber <= Last; ++RowNumber)
        KeepRow(CellsOf(RowNumber), Continued[static_cast<std::size_t>(RowNumber)]);
}

std::vector<std::string> TerminalSession::CellsOf(int RowNumber) const {
    std::vector<std::string> Cells;
    Cells.reserve(static_cast<std::size_t>(Columns));
    for (int Column = 0; Column < Columns; ++Column) Cells.push_back(Cell(RowNumber, Column));
    return Cells;
}

bool TerminalSession::Continues(int RowNumber) const { return Continued.at(static_cast<std::size_t>(RowNumber)); }

void TerminalSession::Feed(const std::string &Bytes) {
    for (const char Byte : Bytes) FeedByte(Byte);
}

// The program writes text, CR, LF, BS and control sequences (CSI): a line
// feed ends the row it leaves, and the sequences are followed where they end
// rows (see EndControlSequence).
void TerminalSession::FeedByte(char Byte) {
    const auto Code = static_cast<unsigned char>(Byte);
    WrapPending = false;
    switch (Parser) {
        case Parsing::Text:
            if (Code == 0x1b) {
                Parser = Parsing::Escape;
            } else if (Code == '\n') {
                Continued[static_cast<std::size_t>(CursorRow())] = false;
            } else if (Code >= 0x20 && Code != 0x7f) {
                FeedCharacterByte(Byte);
                return;
            }
            break;
        case Parsing::Escape:
            Parser = Code == '[' ? Parsing::ControlSequence : Parsing::Text;
            Parameters.clear();
            break;
        case Parsing::ControlSequence:
            if (Code >= 0x40 && Code <= 0x7e) {
                Parser = Parsing::Text;
                EndControlSequence(Byte);
                return;
            }
            Parameters += Byte;
            break;
    }
    vterm_input_write(Emulator, &Byte, 1);
}

// A character that lands past the end of its row wraps that row into the
// next: the cursor goes back to the left of the next row (which, at the
// bottom, is the same row once the screen has scrolled).
void TerminalSession::FeedCharacterByte(char Byte) {
    const int RowBefore = CursorRow();
    const int ColumnBefore = CursorColumn();
    const std::size_t ScrolledBefore = RowsScrolledOff;
    vterm_input_write(Emulator, &Byte, 1);
    const int RowAfter = CursorRow();
    const int ColumnAfter = CursorColumn();
    if (ColumnAfter < ColumnBefore && (RowAfter > RowBefore || RowsScrolledOff > ScrolledBefore) && RowAfter > 0)
        Continued[static_cast<std::size_t>(RowAfter - 1)] = true;
    WrapPending = ColumnBefore == Columns - 1 && ColumnAfter == Columns - 1 && RowAfter == RowBefore;
}

// Erasing to a row's end ends it, as erasing below ends each row erased,
// and a row erased from its start no longer continues the row above, the
// history's last where it is the top row (as tmux takes them); a clear of
// the whole screen first moves what it holds into the history.
void TerminalSession::EndControlSequence(char Final) {
    const bool WholeScreen = Final == 'J' && Parameters == "2";
    if (WholeScreen) KeepScreenInHistory();
    vterm_input_write(Emulator, &Final, 1);
    const auto Cursor = static_cast<std::size_t>(CursorRow());
    if ((Final == 'K' || Final == 'J') && CursorColumn() == 0) {
        if (Cursor > 0) {
            Continued[Cursor - 1] = false;
        } else if (!KeptContinued.empty()) {
            KeptContinued.back() = false;
        }
    }
    if (Final == 'K') Continued[Cursor] = false;
    if (Final == 'J') {
        const std::size_t From = WholeScreen || Parameters == "1" ? 0 : Cursor;
        const std::size_t To = Parameters == "1" ? Cursor + 1 : Continued.size();
        std::fill(Continued.begin() + static_cast<std::ptrdiff_t>(From),
                  Continued.begin() + static_cast<std::ptrdiff_t>(To), false);
    }
}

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

void TerminalSession::Settle(std::chrono::milliseconds Time) {
    const auto Deadline = Clock::now() + Time;
    while (Clock::now() < Deadline) Pump(10ms);
}

int TerminalSession::WaitForExit(std::chrono::milliseconds Limit) {
    const auto Deadline = Clock::now() + Limit;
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
    std::size_t Shown = 0;
    for (int Column = 0; Column < Columns; ++Column) {
        Text += Cell(RowNumber, Column);
        if (Text.back() != ' ') Shown = Text.size();
    }
    Text.resize(Shown);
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
    return SameSettings(FoundMode, Now);
}

std::string TerminalSession::UnreadInput() const {
    termios Mode{};
    tcgetattr(Slave, &Mode);
    termios Reading = Mode;
    Reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    Reading.c_cc[VMIN] = 0;
    Reading.c_cc[VTIME] = 0;
    tcsetattr(Slave, TCSANOW, &Reading);
    std::string Unread;
    char Chunk[256];
    for (ssize_t Count = 0; (Count = read(Slave, Chunk, sizeof Chunk)) > 0;)
        Unread.append(Chunk, static_cast<std::size_t>(Count));
    tcsetattr(Slave, TCSANOW, &Mode);
    return Unread;
}

}  // namespace testing_support
