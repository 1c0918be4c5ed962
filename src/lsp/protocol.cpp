// protocol.cpp — the messages of the language server protocol on standard input and
// output: each a header of lines ended by CR LF, one of them "Content-Length: N", an
// empty line, and N bytes of JSON.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "diagnostics/diagnostics.h"
#include "lsp/lsp.h"

namespace tlg {

constexpr std::size_t READ_BLOCK = 1 << 16;

static std::string input;     // read from standard input and not yet taken
static std::size_t taken;     // of input
static bool input_ended;

void Reset_Protocol()
{
    input.clear();
    taken = 0;
    input_ended = false;
}

// More of standard input, blocking until some comes; false at its end.
static bool read_more()
{
    if (input_ended) return false;
    if (taken > 0) input.erase(0, taken), taken = 0;
    char block[READ_BLOCK];
    for (;;) {
        long n = read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            input_ended = true;
            return false;
        }
        input.append(block, (std::size_t)n);
        return true;
    }
}

// The next header line, without its CR LF.
static bool read_line(std::string *line)
{
    for (;;) {
        std::size_t end = input.find("\r\n", taken);
        if (end != std::string::npos) {
            line->assign(input, taken, end - taken);
            taken = end + 2;
            return true;
        }
        if (!read_more()) return false;
    }
}

bool Read_Message(std::string *body)
{
    static const char LENGTH[] = "Content-Length:";
    long length = -1;
    std::string line;
    for (;;) {
        if (!read_line(&line)) return false;
        if (line.empty()) break;
        if (line.compare(0, sizeof LENGTH - 1, LENGTH) == 0) length = std::strtol(line.c_str() + sizeof LENGTH - 1, nullptr, 10);
    }
    if (length < 0) return false;
    while (input.size() - taken < (std::size_t)length)
        if (!read_more()) return false;
    body->assign(input, taken, (std::size_t)length);
    taken += (std::size_t)length;
    return true;
}

bool Message_Waiting()
{
    if (input.size() > taken) return true;
    if (input_ended) return false;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

void Write_Message(const std::string &body)
{
    Out_Printf("Content-Length: %zu\r\n\r\n", body.size());
    Out_Bytes(body.data(), body.size());
    Out_Flush();
}

}  // namespace tlg
