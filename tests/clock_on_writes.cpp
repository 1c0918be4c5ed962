// clock_on_writes.cpp — loaded before tlgen (LD_PRELOAD), a processor clock that advances
// 10 ms with every write to standard output and never otherwise, for both ways of reading
// it (the clock of the thread or the process, and getrusage). Every time tlgen prints
// beside a production must then be 0.00: any other time was spent writing. The monotonic
// clock advances as much on each write, as it would on a machine where the writes took
// that time, so that it still bounds the processor clock.
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

static long fake_ms;

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    using write_fn = ssize_t (*)(int, const void *, size_t);
    static write_fn real_write = (write_fn)dlsym(RTLD_NEXT, "write");
    if (fd == 1) fake_ms += 10;
    return real_write(fd, buf, n);
}

extern "C" int getrusage(int, struct rusage *usage)
{
    std::memset(usage, 0, sizeof *usage);
    usage->ru_utime.tv_sec = fake_ms / 1000;
    usage->ru_utime.tv_usec = (fake_ms % 1000) * 1000;
    return 0;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *t)
{
    using clock_fn = int (*)(clockid_t, struct timespec *);
    static clock_fn real_clock = (clock_fn)dlsym(RTLD_NEXT, "clock_gettime");
    if (clock == CLOCK_THREAD_CPUTIME_ID || clock == CLOCK_PROCESS_CPUTIME_ID) {
        t->tv_sec = fake_ms / 1000;
        t->tv_nsec = (fake_ms % 1000) * 1000000;
        return 0;
    }
    int got = real_clock(clock, t);
    if (clock == CLOCK_MONOTONIC) t->tv_sec += fake_ms / 1000, t->tv_nsec += (fake_ms % 1000) * 1000000;
    if (t->tv_nsec >= 1000000000) t->tv_sec++, t->tv_nsec -= 1000000000;
    return got;
}
