// nonblocking_reader.cpp — runs a program with its standard output on a pipe that is left
// non-blocking, as some parents leave it, and reads that pipe as a slow reader does: not
// at all at first, then all of it. What it reads goes to its own standard output, and it
// exits with the program's status. Usage: nonblocking_reader PROGRAM ARGS...
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    int ends[2];
    if (pipe(ends) != 0) return 2;
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]), close(ends[1]);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    close(ends[1]);
    // Long enough for the program to fill the pipe and find it full.
    usleep(300 * 1000);
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
        if (write(STDOUT_FILENO, buffer, (size_t)n) != n) return 2;
    int status;
    if (waitpid(child, &status, 0) != child) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
