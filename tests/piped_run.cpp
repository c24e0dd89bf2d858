// Runs of the program with stdin and stdout pipes, a file or a socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "program_run.h"
#include "program_start.h"

namespace testing_support {

namespace {

// Runs the program with stdin Input (closed here once it has started), the
// output as Where says, until it ends or ten seconds pass. Feed, where not
// -1, is the other end of stdin: Bytes are written to it once the program
// runs (and its stdout reader has gone, where it goes after the prompt),
// and it is closed. During, where given, runs on a thread of its own once
// the program has started, while its output is read.
PipedRun RunWithStdin(int Input, int Feed, const std::string &Bytes, Stdout Where, const std::vector<std::string> &Env,
                      const std::function<void()> &During = {}) {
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
        for (const int Fd : {Input, Feed, Out[0], Out[1], Err[0], Err[1]}) {
            if (Fd > STDERR_FILENO) close(Fd);
        }
        (void)signal(SIGPIPE, SIG_DFL);
        ExecProgram(Env);
    }
    close(Input);
    close(Out[1]);
    close(Err[1]);
    std::thread Alongside;
    if (During) Alongside = std::thread(During);
    PipedRun Result{};
    const auto Deadline = Clock::now() + 10s;
    if (Where == Stdout::ReaderGoneAfterPrompt) {
        const std::string Prompt = "X:= ";
        char Byte = 0;
        while (!Result.Output.ends_with(Prompt) && read(Out[0], &Byte, 1) == 1) Result.Output += Byte;
        close(Out[0]);
        Out[0] = -1;
    }
    // The input goes in while the output comes out: a program that echoes
    // what it reads must have its echo read to go on reading.
    std::size_t Fed = 0;
    if (Feed >= 0 && Bytes.empty()) {
        close(Feed);
        Feed = -1;
    }
    if (Feed >= 0) fcntl(Feed, F_SETFL, O_NONBLOCK);
    pollfd Streams[3] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}, {Feed, POLLOUT, 0}};
    std::string *Into[2] = {&Result.Output, &Result.Errors};
    while (Clock::now() < Deadline && (Streams[0].fd >= 0 || Streams[1].fd >= 0)) {
        if (poll(Streams, 3, 100) <= 0) continue;
        if (Streams[2].fd >= 0 && Streams[2].revents != 0) {
            const ssize_t Written = write(Streams[2].fd, Bytes.data() + Fed, Bytes.size() - Fed);
            if (Written > 0) Fed += static_cast<std::size_t>(Written);
            if (Fed == Bytes.size() || (Written < 0 && errno != EAGAIN && errno != EINTR)) {
                close(Streams[2].fd);  // all of it, or the program has gone
                Streams[2].fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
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
    if (Alongside.joinable()) Alongside.join();
    return Result;
}

}  // namespace

PipedRun RunPiped(const std::string &Input, Stdout Where, const std::vector<std::string> &Env) {
    int In[2];
    if (pipe(In) != 0) throw std::runtime_error("pipe");
    (void)signal(SIGPIPE, SIG_IGN);
    return RunWithStdin(In[0], In[1], Input, Where, Env);
}

PipedRun RunWithFile(const std::string &Path, const std::vector<std::string> &Env) {
    const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0) throw std::runtime_error("opening " + Path);
    return RunWithStdin(File, -1, "", Stdout::Pipe, Env);
}

PipedRun RunWithDescriptor(int Input, const std::function<void()> &During, const std::vector<std::string> &Env) {
    const int Given = dup(Input);
    if (Given < 0) throw std::runtime_error("dup");
    return RunWithStdin(Given, -1, "", Stdout::Pipe, Env, During);
}

SocketRun RunWithSocket(int SocketType, const std::vector<std::string> &Messages, const std::vector<std::string> &Env) {
    int Ends[2];
    if (socketpair(AF_UNIX, SocketType, 0, Ends) != 0) throw std::runtime_error("socketpair");
    for (const std::string &Message : Messages) {
        if (send(Ends[0], Message.data(), Message.size(), 0) != static_cast<ssize_t>(Message.size()))
            throw std::runtime_error(std::string("sending a message: ") + std::strerror(errno));
    }
    if (SocketType == SOCK_DGRAM) send(Ends[0], "", 0, 0);
    shutdown(Ends[0], SHUT_WR);
    const int Later = dup(Ends[1]);  // a later reader's copy of the program's end
    if (Later < 0) throw std::runtime_error("dup");
    SocketRun Result{RunWithStdin(Ends[1], -1, "", Stdout::Pipe, Env), ""};
    char Chunk[65536];
    for (ssize_t Count = 0; (Count = recv(Later, Chunk, sizeof Chunk, MSG_DONTWAIT)) > 0;)
        Result.Unread.append(Chunk, static_cast<std::size_t>(Count));
    close(Later);
    close(Ends[0]);
    return Result;
}

}  // namespace testing_support
