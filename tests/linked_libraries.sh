#!/bin/sh
# The program needs the C library and terminfo at run time, and nothing else
# (the dynamic loader aside): no C++ runtime, no libm, no libgcc_s.
#   linked_libraries.sh READELF PROGRAM
set -eu
readelf=$1
program=$2
needed=$("$readelf" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld[-.]' | sort | tr '\n' ' ')
if [ "$needed" != "libc.so.6 libtinfo.so.6 " ]; then
    echo "linked_libraries: $program needs: $needed(wanted libc.so.6 libtinfo.so.6 alone)" >&2
    exit 1
fi
echo "linked_libraries: $needed"
