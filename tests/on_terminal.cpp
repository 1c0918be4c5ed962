// on_terminal.cpp — runs a program with its standard output on a pseudo-terminal, in raw
// mode so that its bytes pass unchanged, and copies what the program writes there to its
// own standard output; it exits with the program's status. Usage: on_terminal PROGRAM ARGS...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 2;
    const char *name = ptsname(master);
    if (name == nullptr) return 2;
    int terminal = open(name, O_RDWR | O_NOCTTY);
    struct termios settings;
    if (terminal < 0 || tcgetattr(terminal, &settings) != 0) return 2;
    cfmakeraw(&settings);
    if (tcsetattr(terminal, TCSANOW, &settings) != 0) return 2;
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        dup2(terminal, STDOUT_FILENO);
        close(terminal), close(master);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    close(terminal);
    // The terminal's other side reads as ended (EIO) once the program has closed it.
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && write(STDOUT_FILENO, buffer, (size_t)n) != n) return 2;
    int status;
    if (waitpid(child, &status, 0) != child) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
