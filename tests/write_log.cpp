// write_log.cpp — loaded before tlgen (LD_PRELOAD), notes every write to standard output
// in the file that TLGEN_WRITE_LOG names: one line for each, the bytes written, the
// newlines among them, and 1 if the last of them is a newline (else 0).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    using write_fn = ssize_t (*)(int, const void *, size_t);
    static write_fn real_write = (write_fn)dlsym(RTLD_NEXT, "write");
    static int log = -2;
    if (log == -2) {
        const char *name = std::getenv("TLGEN_WRITE_LOG");
        log = name ? open(name, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    }
    ssize_t written = real_write(fd, buf, n);
    if (fd == 1 && log >= 0 && written > 0) {
        long newlines = 0;
        for (ssize_t i = 0; i < written; i++) newlines += ((const char *)buf)[i] == '\n';
        char line[64];
        bool ends_line = ((const char *)buf)[written - 1] == '\n';
        int length = std::snprintf(line, sizeof line, "%ld %ld %d\n", (long)written, newlines,
                                   ends_line ? 1 : 0);
        real_write(log, line, (size_t)length);
    }
    return written;
}
