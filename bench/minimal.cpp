// minimal.cpp — the least any program must pay for tlgen's output: for each saved output
// line it reads the processor clock once, as a time stamp requires, puts the time into
// the line, and writes the line with one system call. Usage: minimal SAVED-OUTPUT
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    FILE *saved = std::fopen(argv[1], "r");
    if (saved == nullptr) return 2;
    static char line[1 << 16];
    while (std::fgets(line, sizeof line, saved) != nullptr) {
        struct rusage usage;
        getrusage(RUSAGE_THREAD, &usage);
        int ms = (int)(usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000);
        std::size_t n = std::strlen(line);
        if (n > 12 && std::memcmp(line + 8, " sec", 4) == 0) {
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "%8.2f", ms / 1000.0);
            std::memcpy(line, stamp, 8);
        }
        if (write(STDOUT_FILENO, line, n) != (ssize_t)n) return 1;
    }
    return 0;
}
