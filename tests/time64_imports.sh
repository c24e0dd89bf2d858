#!/bin/sh
# On a 32-bit architecture the program imports no function of 32-bit time,
# only their 64-bit twins (__ppoll64, __clock_gettime64, ...): a plain one
# would read the program's 64-bit times as two 32-bit words (glibc 2.36's
# fortified ppoll binds to the plain one whatever _TIME_BITS says). A
# 64-bit program has only 64-bit time, and is passed over (status 77).
#   time64_imports.sh READELF PROGRAM
set -eu
readelf=$1
program=$2
if [ "$("$readelf" -h "$program" | sed -n 's/^ *Class: *//p')" != ELF32 ]; then
    echo "time64_imports: $program is a 64-bit program"
    exit 77
fi
# The functions glibc has in both times on the 32-bit architectures, by
# their plain names.
narrow="adjtime adjtimex aio_suspend clock_adjtime clock_getres clock_gettime clock_nanosleep clock_settime
cnd_timedwait ctime ctime_r difftime epoll_pwait2 fcntl fcntl64 fstat fstat64 fstatat fstatat64 futimens futimes
futimesat getitimer getrusage getsockopt gettimeofday gmtime gmtime_r ioctl localtime localtime_r lstat lstat64
lutimes mktime mq_timedreceive mq_timedsend msgctl mtx_timedlock nanosleep ppoll prctl pselect recvmmsg recvmsg
sched_rr_get_interval select semctl semtimedop sendmmsg sendmsg setitimer setsockopt settimeofday shmctl
sigtimedwait stat stat64 thrd_sleep time timegm timer_gettime timer_settime timerfd_gettime timerfd_settime
timespec_get utime utimensat utimes wait3 wait4"
found=""
for symbol in $("$readelf" --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }'); do
    for plain in $narrow; do
        [ "$symbol" = "$plain" ] && found="$found $symbol"
    done
done
if [ -n "$found" ]; then
    echo "time64_imports: $program imports functions of 32-bit time:$found" >&2
    exit 1
fi
echo "time64_imports: every function of time $program imports is of 64-bit time"
