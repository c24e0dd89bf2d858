# Sourced by the benchmarks: the floors and tools built, runs with the
# clock fixed, instruction counts, medians, slopes and the verdicts.
#
# Every run has the time of day fixed (bench/clock.c), program and floor
# alike, so that both draw the same numbers and print the same multiples of
# seven: counts of instructions and system calls are then exact, run after
# run.

set -eu
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/array-exercise}")
# Where BEFORE names another build of the program (an earlier commit's), it
# runs in the same turns, and each verdict is given for it too.
before=${BEFORE:+$(realpath "$BEFORE")}
contestants="floor program${before:+ before}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tools and floors, built as a user's machine builds C: cc -O2.
build_tools() {
    cc -O2 -Wall -shared -fPIC -o "$work/clock.so" bench/clock.c -ldl
    cc -O2 -Wall -o "$work/pty-drive" bench/pty-drive.c -lutil
    cc -O2 -Wall -o "$work/socket-feed" bench/socket-feed.c
}

# A floor from its source, linked with libc and libtinfo alone, terminfo
# linked as the program links it even where a run calls nothing in it.
build_floor() {
    cc -O2 -Wall -o "$work/$1" "bench/$1.c" -Wl,--no-as-needed -ltinfo
}

# A command with a clean environment and the clock fixed: a second past a
# day's start, so that the seed is the same in every run.
fixed_environment="env -i LANG=C.UTF-8 TERM=xterm-256color LD_PRELOAD=$work/clock.so"
# shellcheck disable=SC2086 # the command and its settings
fixed() { $fixed_environment "$@"; }

callgrind="valgrind --tool=callgrind --callgrind-out-file=/dev/null"
# The instructions a command runs, from callgrind's report on stderr.
collected() { sed -n 's/.*Collected : //p'; }

median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
libraries() { ldd "$1" | awk '{ print $1 }' | tr '\n' ' '; }

# The cost of one unit, from runs of two sizes: (at N2 - at N1) / (N2 - N1).
slope() { awk -v a="$1" -v b="$2" -v n1="$3" -v n2="$4" 'BEGIN { printf "%.1f\n", (b - a) / (n2 - n1) }'; }

# Prints "WHAT: PROGRAM against FLOOR UNIT, RATIO (goal GOAL: met)".
verdict() {
    awk -v what="$1" -v p="$2" -v f="$3" -v unit="$4" -v goal="$5" 'BEGIN {
        ratio = p / f
        printf "%s: %s against %s %s, %.3fx (goal %.2fx: %s)\n", what, p, f, unit, ratio, goal,
            ratio <= goal + 0.0005 ? "met" : "not met"
    }'
}

# The path of a contestant: the program, the earlier build, or the floor
# given.
path_of() {
    case $1 in
        program) echo "$program" ;;
        before) echo "$before" ;;
        *) echo "$2" ;;
    esac
}

# The verdict on WHAT for the program and, where there is one, the earlier
# build: VALUE is a command that prints a contestant's figure.
#   verdicts WHAT UNIT GOAL VALUE
verdicts() {
    verdict "$1" "$($4 program)" "$($4 floor)" "$2" "$3"
    if [ -n "$before" ]; then verdict "  before" "$($4 before)" "$($4 floor)" "$2" "$3"; fi
}

say_libraries() {
    echo "the program loads: $(libraries "$program")"
    echo "the floor loads:   $(libraries "$work/$1")"
}

# Stops the benchmark unless the floor FLOOR, given INPUT, writes the bytes
# the program writes: a floor that does less than the job is no floor.
same_output() {
    if [ "$(printf "$2" | fixed "$program" | od -An -tx1)" != "$(printf "$2" | fixed "$work/$1" | od -An -tx1)" ]; then
        echo "bench: $1 does not write what the program writes for $(printf '%s' "$2" | od -An -c)" >&2
        exit 1
    fi
}
