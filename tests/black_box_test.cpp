// The built program run through a shell as scripts run it, case by named
// case: what the commands print on stdout and stderr, ended by "status=" and
// the last command's status, must match the case's pattern. In a command,
// PROGRAM stands for the program, FAULTS for the preload of the fault
// library (faults.cpp) and MEMCHECK for valgrind's memcheck.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

struct BlackBoxCase {
    const char *Name;
    const char *Command;
    const char *Expected;  // an ECMAScript pattern, searched for in the output
};

void PrintTo(const BlackBoxCase &Case, std::ostream *Out) { *Out << Case.Name; }

std::string Replaced(std::string Text, const std::string &Word, const std::string &By) {
    for (std::size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + By.size()))
        Text.replace(At, Word.size(), By);
    return Text;
}

// What the words of a command stand for in this build; a word a build has
// no meaning for stands in none of its cases.
#ifdef ARRAY_EXERCISE_FAULTS
constexpr const char *FaultsWord = "LD_PRELOAD=\"" ARRAY_EXERCISE_FAULTS "\"";
#else
constexpr const char *FaultsWord = "";
#endif
#ifdef ARRAY_EXERCISE_VALGRIND
constexpr const char *MemcheckWord =
    "\"" ARRAY_EXERCISE_VALGRIND "\" --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite";
#else
constexpr const char *MemcheckWord = "";
#endif

// Runs the case's command in sh, stderr with stdout, and gives all it printed.
std::string RunCase(const BlackBoxCase &Case) {
    const std::string Command =
        Replaced(Replaced(Replaced(Case.Command, "PROGRAM", "\"" ARRAY_EXERCISE_PATH "\""), "FAULTS", FaultsWord),
                 "MEMCHECK", MemcheckWord);
    const std::string Script = "exec 2>&1; export LC_ALL=C.UTF-8; " + Command + "\necho \"status=$?\"";
    FILE *Output = popen(Script.c_str(), "r");
    if (Output == nullptr) return "popen failed";
    std::string Printed;
    char Chunk[4096];
    for (std::size_t Count = 0; (Count = std::fread(Chunk, 1, sizeof Chunk, Output)) > 0;) Printed.append(Chunk, Count);
    pclose(Output);
    return Printed;
}

class BlackBox : public testing::TestWithParam<BlackBoxCase> {};

TEST_P(BlackBox, PrintsWhatItMust) {
    const std::string Printed = RunCase(GetParam());
    EXPECT_TRUE(std::regex_search(Printed, std::regex(GetParam().Expected)))
        << "the command: " << GetParam().Command << "\nprinted: " << testing::PrintToString(Printed);
}

std::string NameOf(const testing::TestParamInfo<BlackBoxCase> &Info) { return Info.param.Name; }

// clang-format off
const BlackBoxCase ProgramCases[] = {
    {"APipedRunPrintsBothArrays",
     R"sh(printf '20\n' | PROGRAM)sh",
     "Массив А создан из элементов массива X кратных 7\r\n[ 0-9-]*status=0"},
    // Every control is a blank, for the length as for the echo: DEL too.
    {"ADeleteAfterTheNumberIsABlank",
     R"sh(printf '5\177\nk' | PROGRAM)sh",
     "X:= 5 \r\n.*\r\n[ 0-9-]{25}\r\n(.*\r\n){3}([ 0-9-]{5}){0,5}status=0\n$"},
    {"AnInvalidLengthIs106",
     R"sh(printf '7x\n' | PROGRAM)sh",
     "X:= 7x\r\nRuntime error 106 at 0001:0002\\.\r\nstatus=106"},
    // Standard descriptors closed before the start: a failed write or read with its report where it can still go,
    // not a later file landing on the descriptor.
    {"AClosedStdoutIs101",
     R"sh(PROGRAM 2>&1 >&- </dev/null)sh",
     "^Runtime error 101 at 0001:0001\\.\r\nstatus=101\n$"},
    {"AClosedStdinIs100",
     R"sh(PROGRAM <&-)sh",
     "^Введите длину массива X:= Runtime error 100 at 0001:0002\\.\r\nstatus=100\n$"},
    // Stdin that can never give input: the write end of a pipe is a failed read at once, as a file opened for
    // writing is.
    {"TheWriteEndOfAPipeAsStdinIs100",
     R"sh(( PROGRAM 0>&1; echo "program=$?" >&2 ) 2>&1 | cat)sh",
     "X:= Runtime error 100 at 0001:0002\\.\r\nprogram=100\n"},
    // A file that would grow past the limit on its size is a failed write, not a death by SIGXFSZ.
    {"AFileSizeLimitIsAFailedWrite",
     // (Only the report's line: under the limit, a coverage build's counts cannot be written either, and it says so.)
     R"sh(f=$(mktemp) && e=$(mktemp) && (ulimit -f 1 && printf '%3000s5\n' '' | PROGRAM 2>"$e" >"$f"; echo "program=$?"); head -n 1 "$e"; rm -f "$f" "$e")sh",
     "^program=101\nRuntime error 101 at 0001:0002\\.\r\n"},
    // The end of an input read a byte at a time before any number is an invalid number, as from a pipe.
    {"TheEndOfDevNullBeforeANumberIs106",
     R"sh(PROGRAM </dev/null)sh",
     "Runtime error 106 at 0001:0002\\.\r\nstatus=106\n$"},
    // A later reader of the same input finds what the program did not use: it takes the lines it read and the one
    // key.
    {"AFileLeavesTheRestForALaterReader",
     R"sh(f=$(mktemp) && printf '\n%70000s5\r\nzrest\n' '' >"$f" && { PROGRAM >/dev/null; echo "program=$?"; cat; } <"$f"; rm -f "$f")sh",
     "^program=0\nrest\nstatus=0\n$"},
    {"APipeLeavesTheRestForALaterReader",
     R"sh(printf '\n 5\r\nzrest\n' | { PROGRAM >/dev/null; echo "program=$?"; cat; })sh",
     "^program=0\nrest\nstatus=0\n$"},
    // A failed echo while the program waits for the rest of a piped line ends the run with 101 at once (in tenths of
    // a second, well before the writer's end), never a wait or a spin.
    {"AFailedEchoWhileWaitingIs101AtOnce",
     R"sh(s=$(date +%s%N); { sleep 0.5; printf 5; sleep 3; } | { PROGRAM 2>/dev/null; echo "program=$? after=$(( ($(date +%s%N) - s) / 100000000 ))" >&2; } | head -c 10 >/dev/null)sh",
     "program=101 after=([0-9]|1[0-9]|2[0-4])\n"},
    // At the final key of a run whose line took several blocks from a pipe, the program holds one copy pipe (the one
    // pipe it holds both ends of); a closed stderr is held by a placeholder, so that the copy pipe does not land on
    // it.
    {"OneCopyPipeAndAPlaceholderStderrAtTheFinalKey",
     R"sh(d=$(mktemp -d) && mkfifo "$d/in" && { PROGRAM <"$d/in" >"$d/out" 2>&- & p=$!; exec 3>"$d/in"; { printf '5 '; head -c 100000 /dev/zero | tr '\0' y; printf '\n'; } >&3; i=0; until grep -q 'кратных 7' "$d/out" || [ $i -gt 400 ]; do sleep 0.05; i=$((i + 1)); done; echo "copies=$(ls -l /proc/$p/fd | grep -o 'pipe:.[0-9]*' | sort | uniq -d | wc -l) stderr=$(readlink /proc/$p/fd/2)"; printf k >&3; exec 3>&-; wait $p; }; rm -rf "$d")sh",
     "^copies=1 stderr=/dev/null\nstatus=0\n$"},
    // A line from a file comes in one block: a control and 5000 characters after it are echoed whole, across the
    // output buffer's bound.
    {"ALongLineFromAFileIsEchoedWhole",
     R"sh(f=$(mktemp) && { printf '\001'; printf '%5000s' '' | tr ' ' y; printf ' 5\n'; } >"$f" && PROGRAM <"$f" | grep -c 'X:=  y\{5000\} 5'; rm -f "$f")sh",
     "^1\nstatus=0\n$"},
    {"RunsAMomentApartDiffer",
     R"sh(a=$(printf '30\n' | PROGRAM) && sleep 0.05 && b=$(printf '30\n' | PROGRAM) && [ "$a" != "$b" ] && echo differ)sh",
     "^differ\nstatus=0\n$"},
};
INSTANTIATE_TEST_SUITE_P(Program, BlackBox, testing::ValuesIn(ProgramCases), NameOf);

#ifdef ARRAY_EXERCISE_FAULTS
// Faults of the system, made by the library preloaded into the program. (Under
// emulation the emulator complains on stderr of the foreign library it is
// asked to preload, so stderr is not looked at.)
const BlackBoxCase FaultsCases[] = {
    // A regular file that refuses to seek is read a byte at a time, so that the rest is still there for a later
    // reader.
    {"AnUnseekableFileLeavesTheRestForALaterReader",
     R"sh(f=$(mktemp) && printf '\n 5\r\nzrest\n' >"$f" && { FAULT=unseekable-stdin FAULTS PROGRAM >/dev/null 2>&1; echo "program=$?"; cat; } <"$f"; rm -f "$f")sh",
     "^program=0\nrest\nstatus=0\n$"},
    {"AnUnseekableEmptyFileIs106",
     R"sh(f=$(mktemp) && FAULT=unseekable-stdin FAULTS PROGRAM <"$f" 2>/dev/null; s=$?; rm -f "$f"; (exit $s))sh",
     "Runtime error 106 at 0001:0002\\.\r\nstatus=106\n$"},
    // A pipe is read in blocks: a 20 MB line takes some thousand reads of stdin, not twenty million.
    {"APipeIsReadInBlocks",
     R"sh(log=$(mktemp) && head -c 20000000 /dev/zero | tr '\0' y | FAULT=count-reads:$log FAULTS PROGRAM >/dev/null 2>&1; n=$(wc -l <"$log"); rm -f "$log"; if [ "$n" -lt 100000 ]; then echo blocks; else echo "reads=$n"; fi)sh",
     "^blocks\nstatus=0\n$"},
    // A write of the echo that fails in the middle of a line longer than the output buffer is a failed write, and
    // the end of the run at once: nothing more of the line is read (from a file, the rest of it stays after the
    // first block).
    {"AFailedLongEchoIs101AndReadsNoMore",
     R"sh(f=$(mktemp) && { printf '5 '; head -c 100000 /dev/zero | tr '\0' y; printf '\nrest\n'; } >"$f" && { FAULT=write:yyyy FAULTS PROGRAM 2>/dev/null | tail -c 33; echo "left=$(wc -c)"; } <"$f"; rm -f "$f")sh",
     "^Runtime error 101 at 0001:0002\\.\r\nleft=67240\nstatus=0\n$"},
    // Another reader takes the whole line the program looked at, and the writer has gone: what is left is the
    // end of the input, never a failed read.
    {"ALineAnotherReaderTookWholeLeavesTheEnd",
     R"sh(printf '5\n' | FAULT=steal:2 FAULTS PROGRAM 2>/dev/null)sh",
     "X:= Runtime error 106 at 0001:0002\\.\r\nstatus=106\n$"},
    // A file whose read fails is a failed read, not the end of the input.
    {"AnUnreadableFileIs100",
     R"sh(f=$(mktemp) && printf '5\n' >"$f" && FAULT=unreadable-stdin FAULTS PROGRAM <"$f" 2>/dev/null; s=$?; rm -f "$f"; (exit $s))sh",
     "X:= Runtime error 100 at 0001:0002\\.\r\nstatus=100\n$"},
    // Where the clock cannot be read, runs still differ from one another, also where the system's randomness cannot
    // be had either, and the program is the same process in every run.
    {"WithoutTheClockRunsStillDiffer",
     R"sh(a=$(printf '30\n' | FAULT=no-clock FAULTS PROGRAM 2>/dev/null) && b=$(printf '30\n' | FAULT=no-clock FAULTS PROGRAM 2>/dev/null) && [ "$a" != "$b" ] && echo differ)sh",
     "^differ\nstatus=0\n$"},
    {"WithoutTheClockNorRandomnessRunsStillDiffer",
     R"sh(a=$(printf '30\n' | FAULT=no-clock-nor-random FAULTS PROGRAM 2>/dev/null) && b=$(printf '30\n' | FAULT=no-clock-nor-random FAULTS PROGRAM 2>/dev/null) && [ "$a" != "$b" ] && echo differ)sh",
     "^differ\nstatus=0\n$"},
    {"WithoutTheClockNorRandomnessAsTheSameProcessRunsStillDiffer",
     R"sh(a=$(printf '30\n' | FAULT=no-clock-nor-random-as-pid-1 FAULTS PROGRAM 2>/dev/null) && b=$(printf '30\n' | FAULT=no-clock-nor-random-as-pid-1 FAULTS PROGRAM 2>/dev/null) && [ "$a" != "$b" ] && echo differ)sh",
     "^differ\nstatus=0\n$"},
    // The seed is the time of day: runs a minute or an hour apart differ, runs a day apart at the same time of day
    // are the same.
    {"TheTimeOfDaySeeds",
     R"sh(r() { printf '30\n' | FAULT=clock:$1 FAULTS PROGRAM 2>/dev/null; } && [ "$(r 1000000000)" != "$(r 1000000060)" ] && [ "$(r 1000000000)" != "$(r 1000003600)" ] && [ "$(r 1000000000)" = "$(r 1000086400)" ] && echo seeded)sh",
     "^seeded\nstatus=0\n$"},
    // A failed write reports the test right after it: the header of X, and the first element, the only write with
    // two blanks in a row.
    {"AFailedHeaderWriteReportsItsPlace",
     R"sh(printf '5\n' | FAULT='write:Вывод массива X' FAULTS PROGRAM 2>/dev/null)sh",
     "X:= 5\r\nRuntime error 101 at 0000:0001\\.\r\nstatus=101\n$"},
    {"AFailedElementWriteReportsItsPlace",
     R"sh(printf '5\n' | FAULT='write:  ' FAULTS PROGRAM 2>/dev/null)sh",
     "Вывод массива X\r\nRuntime error 101 at 0001:0003\\.\r\nstatus=101\n$"},
};
INSTANTIATE_TEST_SUITE_P(Faults, BlackBox, testing::ValuesIn(FaultsCases), NameOf);
#endif

#ifdef ARRAY_EXERCISE_VALGRIND
// Whole piped runs under memcheck: any error or definite leak is a failure.
const BlackBoxCase MemcheckCases[] = {
    {"AFullArray",
     R"sh(printf '100\n' | MEMCHECK PROGRAM >/dev/null)sh",
     "^status=0\n$"},
    {"AnInvalidLength",
     R"sh(printf '7x\n' | MEMCHECK PROGRAM >/dev/null)sh",
     "^status=106\n$"},
};
INSTANTIATE_TEST_SUITE_P(Memcheck, BlackBox, testing::ValuesIn(MemcheckCases), NameOf);
#endif
// clang-format on

}  // namespace
