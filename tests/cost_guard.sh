#!/bin/sh
# The program's cost against C doing the same job (bench/floor.c for a
# piped run, bench/floor-interactive.c for a run typed at a terminal),
# counted in instructions under callgrind with the time of day fixed, so
# that both draw the same numbers: exact, run after run, and on any load.
# Fails where the program runs more than MARGIN times its floor's
# instructions, or where a run loads a library beyond libc and libtinfo.
#   cost_guard.sh VALGRIND PROGRAM CLOCK FLOOR FLOOR_INTERACTIVE PTY_DRIVE MARGIN
set -eu
valgrind=$1
program=$2
clock=$3
floor=$4
floor_interactive=$5
pty_drive=$6
margin=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fixed() { env -i LANG=C.UTF-8 TERM=xterm-256color ESCDELAY=0 LD_PRELOAD="$clock" "$@"; }
callgrind="$valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=$work/log"
collected() { sed -n 's/.*Collected : //p' "$work/log"; }

piped() {
    # shellcheck disable=SC2086 # the command and its options
    printf '100\n\n' | fixed $callgrind "$1" >/dev/null
    collected
}
typed() {
    # shellcheck disable=SC2086
    fixed "$pty_drive" session 0 0 0 "$work/transcript" $callgrind "$1"
    collected
}

failed=0
loaded=$(env -i ldd "$program" | awk '{ print $1 }' | grep -v -e '^linux-vdso' -e '^linux-gate' -e '/ld-linux' \
    -e '^libc\.so\.6$' -e '^libtinfo\.so\.6$' | tr '\n' ' ')
if [ -n "$loaded" ]; then
    echo "cost_guard: the program loads $loaded beyond libc and libtinfo" >&2
    failed=1
fi
check() {
    awk -v what="$1" -v p="$2" -v f="$3" -v margin="$margin" 'BEGIN {
        printf "cost_guard: %s: %d instructions against %d, %.3fx (at most %.2fx)\n", what, p, f, p / f, margin
        exit p / f > margin ? 1 : 0
    }' || failed=1
}
check "a piped run" "$(piped "$program")" "$(piped "$floor")"
check "a run typed at a terminal" "$(typed "$program")" "$(typed "$floor_interactive")"
exit "$failed"
