// clock_on_writes.cpp — loaded before tlgen (LD_PRELOAD), a processor clock that advances
// 10 ms with every write to standard output and never otherwise. Every time tlgen prints
// beside a production must then be 0.00: any other time was spent printing.
#include <dlfcn.h>
#include <sys/resource.h>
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
