#include "line_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

#include "array_io.h"
#include "fake_console.h"

namespace line_source {
namespace {

void WriteAll(int Fd, const std::string &Bytes) {
    for (std::size_t Done = 0; Done < Bytes.size();) {
        const ssize_t Written = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (Written <= 0) throw std::runtime_error("writing the input");
        Done += static_cast<std::size_t>(Written);
    }
}

int Open(const std::string &Input, Kind From) {
    if (From == Kind::File) {
        const int Fd = memfd_create("input", MFD_CLOEXEC);
        if (Fd < 0) throw std::runtime_error("memfd_create");
        WriteAll(Fd, Input);
        lseek(Fd, 0, SEEK_SET);
        return Fd;
    }
    if (Input.size() > PipeCapacity) throw std::runtime_error("too long for a pipe");
    int Ends[2];
    if (pipe2(Ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    WriteAll(Ends[1], Input);
    close(Ends[1]);
    return Ends[0];
}

std::string ReadRest(int Fd) {
    std::string Rest;
    char Chunk[4096];
    for (ssize_t Count = 0; (Count = read(Fd, Chunk, sizeof Chunk)) > 0;)
        Rest.append(Chunk, static_cast<std::size_t>(Count));
    return Rest;
}

// Standard output goes to /dev/null while it lives.
class QuietOutput {
public:
    QuietOutput() : Saved(dup(STDOUT_FILENO)) {
        const int Null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(Null, STDOUT_FILENO);
        close(Null);
    }
    ~QuietOutput() {
        dup2(Saved, STDOUT_FILENO);
        close(Saved);
    }
    QuietOutput(const QuietOutput &) = delete;
    QuietOutput &operator=(const QuietOutput &) = delete;
    QuietOutput(QuietOutput &&) = delete;
    QuietOutput &operator=(QuietOutput &&) = delete;

private:
    int Saved;
};

}  // namespace

Result ReadLength(const std::string &Input, Kind From) {
    const int Fd = Open(Input, From);
    fake::Reset();
    fake::State.LineSource = Fd;
    Result Got{0, -1, ""};
    IntArray Values{};
    {
        const QuietOutput Quiet;
        try {
            FillArray(Got.Count, Values);
        } catch (const fake::Ended &End) {
            Got.Status = End.Status;
        }
    }
    Got.Unread = ReadRest(Fd);
    close(Fd);
    return Got;
}

}  // namespace line_source
