// mutate: a small random fuzzer for tlgen that needs nothing but a C++ compiler.
//
//   mutate [--seconds N] [--timeout-ms T] [--seed S] [--max-len L] [--dict FILE]
//          [--sets "default,-o,-lN,-dT"] [--out DIR] --seeds DIR -- TLGEN
//
// It takes the grammars in the seed folder, mutates them at random (bit flips, random and
// interesting bytes, deletions, duplications, dictionary tokens inserted or written over,
// splices of two grammars) and runs TLGEN on each mutant, with the option sets in turn, for
// N seconds. Each run gets T milliseconds; a run that takes longer is killed and counted
// as a timeout, not as a fault, since a grammar may be infinite.
//
// A run is a fault when it ends on a signal, prints a sanitizer report on standard error,
// or exits with a status other than 0 and 1. An abort right after tlgen's own
// "out of memory" line is not a fault. On the first fault the input is saved in DIR
// (default /tmp) as mutate-fault-<seed>-<run>.tlg, the command line, what happened and the
// input are printed, and mutate exits with status 1. Without a fault it exits with 0;
// with a usage error or a broken setup, with 2.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::string;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &message)
{
    std::cerr << "mutate: " << message << "\n";
    std::exit(2);
}

bool read_file(const std::string &path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

std::vector<Bytes> read_seeds(const std::string &dir, std::size_t max_len)
{
    std::vector<Bytes> seeds;
    DIR *d = opendir(dir.c_str());
    if (!d) die("cannot open seed folder " + dir);
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());   // the same seed number gives the same run
    for (const auto &name : names) {
        Bytes b;
        if (read_file(dir + "/" + name, b) && !b.empty() && b.size() <= max_len)
            seeds.push_back(b);
    }
    if (seeds.empty()) die("no seeds in " + dir);
    return seeds;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An afl-fuzz dictionary: lines name="value", with \\, \" and \xNN inside the quotes.
std::vector<Bytes> read_dict(const std::string &path)
{
    std::vector<Bytes> tokens;
    Bytes text;
    if (!read_file(path, text)) die("cannot read dictionary " + path);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t open = line.find('"');
        std::size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
        Bytes token;
        for (std::size_t i = open + 1; i < close; i++) {
            if (line[i] != '\\' || i + 1 >= close) {
                token += line[i];
            } else if (line[i + 1] == 'x' && i + 3 < close && hex_value(line[i + 2]) >= 0 &&
                       hex_value(line[i + 3]) >= 0) {
                token += char(hex_value(line[i + 2]) * 16 + hex_value(line[i + 3]));
                i += 3;
            } else {
                token += line[i + 1];
                i++;
            }
        }
        if (!token.empty()) tokens.push_back(token);
    }
    return tokens;
}

class Mutator {
public:
    Mutator(std::uint64_t seed, std::vector<Bytes> seeds, std::vector<Bytes> dict, std::size_t max_len)
        : rng_(seed), seeds_(std::move(seeds)), dict_(std::move(dict)), max_len_(max_len)
    {
        if (dict_.empty()) dict_ = {"::", ":", ";", ".", ",", "'", "\\", "#", "+", "-", "A", "N", "\n"};
    }

    Bytes next()
    {
        Bytes b = seeds_[below(seeds_.size())];
        int rounds = 1 + int(below(8));
        for (int i = 0; i < rounds; i++) mutate_once(b);
        if (b.size() > max_len_) b.resize(max_len_);
        return b;
    }

private:
    std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }
    std::size_t position(const Bytes &b) { return below(b.size() + 1); }

    const Bytes &token() { return dict_[below(dict_.size())]; }

    void mutate_once(Bytes &b)
    {
        static const char interesting[] = {0, 1, 2, 3, 4, 9, 10, 13, 32, 35, 39, 43, 44, 45, 46,
                                           58, 59, 65, 90, 92, 127, char(128), char(255)};
        switch (below(b.empty() ? 3 : 11)) {
        case 0:   // insert a dictionary token
            b.insert(position(b), token());
            break;
        case 1:   // splice: the front of this grammar, the back of another
        {
            const Bytes &other = seeds_[below(seeds_.size())];
            b = b.substr(0, position(b)) + other.substr(below(other.size() + 1));
            break;
        }
        case 2:   // insert a metanotion with primes
        {
            Bytes m(1, char('A' + below(26)));
            m.append(below(4) == 0 ? below(200) : below(3), '\'');
            b.insert(position(b), m);
            break;
        }
        case 3:   // flip one bit
            b[below(b.size())] ^= char(1u << below(8));
            break;
        case 4:   // a random byte
            b[below(b.size())] = char(below(256));
            break;
        case 5:   // an interesting byte
            b[below(b.size())] = interesting[below(sizeof interesting)];
            break;
        case 6:   // delete a stretch
        {
            std::size_t at = below(b.size());
            b.erase(at, 1 + below(std::min<std::size_t>(16, b.size() - at)));
            break;
        }
        case 7:   // duplicate a stretch, possibly many times (long notions, deep recursion)
        {
            std::size_t at = below(b.size());
            Bytes piece = b.substr(at, 1 + below(std::min<std::size_t>(32, b.size() - at)));
            std::size_t times = below(8) == 0 ? 1 + below(512) : 1 + below(4);
            Bytes run;
            for (std::size_t i = 0; i < times && run.size() < max_len_; i++) run += piece;
            b.insert(position(b), run);
            break;
        }
        case 8:   // write a dictionary token over the bytes there
        {
            const Bytes &t = token();
            std::size_t at = below(b.size());
            b.replace(at, std::min(t.size(), b.size() - at), t);
            break;
        }
        case 9:   // cut the grammar short
            b.resize(below(b.size() + 1));
            break;
        default:   // swap two bytes
            std::swap(b[below(b.size())], b[below(b.size())]);
            break;
        }
    }

    std::mt19937_64 rng_;
    std::vector<Bytes> seeds_;
    std::vector<Bytes> dict_;
    std::size_t max_len_;
};

struct Outcome {
    bool timed_out = false;
    int status = 0;          // exit status, when not signaled
    int signal = 0;          // terminating signal, or 0
    Bytes out_tail;          // last bytes of standard output
    Bytes err_head;          // first bytes of standard error
};

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

Outcome run(const std::vector<std::string> &argv, int timeout_ms)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) die("pipe failed");
    pid_t pid = fork();
    if (pid < 0) die("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(out_pipe[1]);
    close(err_pipe[1]);
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);

    Outcome o;
    const std::size_t keep_out = 4096, keep_err = 65536;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            o.timed_out = true;
            break;
        }
        int n = poll(fds, 2, int(left));
        if (n < 0 && errno != EINTR) die("poll failed");
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                if (i == 0) {
                    o.out_tail.append(buf, std::size_t(got));
                    if (o.out_tail.size() > 2 * keep_out) o.out_tail.erase(0, o.out_tail.size() - keep_out);
                } else if (o.err_head.size() < keep_err) {
                    o.err_head.append(buf, std::min<std::size_t>(std::size_t(got), keep_err - o.err_head.size()));
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    int wstatus = 0;
    if (o.timed_out) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    } else {
        // Both streams are closed; give the process the rest of its time to exit.
        while (waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                o.timed_out = true;
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                break;
            }
            usleep(1000);
        }
    }
    if (o.timed_out) waitpid(pid, &wstatus, 0);
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);
    if (!o.timed_out) {
        if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
        else o.status = WEXITSTATUS(wstatus);
    }
    if (o.out_tail.size() > keep_out) o.out_tail.erase(0, o.out_tail.size() - keep_out);
    return o;
}

bool has_sanitizer_report(const Bytes &err)
{
    for (const char *needle : {"AddressSanitizer", "UndefinedBehaviorSanitizer", "LeakSanitizer",
                               "runtime error:", "SUMMARY: "})
        if (err.find(needle) != Bytes::npos) return true;
    return false;
}

bool ends_in_out_of_memory(const Bytes &out)
{
    static const Bytes line = "out of memory\n";
    return out.size() >= line.size() && out.compare(out.size() - line.size(), line.size(), line) == 0 &&
           (out.size() == line.size() || out[out.size() - line.size() - 1] == '\n');
}

// Empty when the outcome is allowed; otherwise what went wrong.
std::string fault_of(const Outcome &o)
{
    if (o.timed_out) return "";
    if (has_sanitizer_report(o.err_head)) return "sanitizer report";
    if (o.signal == SIGABRT && ends_in_out_of_memory(o.out_tail)) return "";
    if (o.signal) return std::string("killed by signal ") + std::to_string(o.signal) + " (" + strsignal(o.signal) + ")";
    if (o.status != 0 && o.status != 1) return "exit status " + std::to_string(o.status);
    return "";
}

void show_bytes(const Bytes &b)
{
    // Printable text as it is; every other byte (but newline) as \ooo, backslash as \\.
    for (unsigned char c : b) {
        if (c == '\n' || (c >= 32 && c < 127 && c != '\\')) std::cout << char(c);
        else if (c == '\\') std::cout << "\\\\";
        else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            std::cout << esc;
        }
    }
    if (b.empty() || b.back() != '\n') std::cout << "\n";
}

std::vector<std::string> split_sets(const std::string &text)
{
    std::vector<std::string> sets;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) sets.push_back(item == "default" ? "" : item);
    return sets;
}

}  // namespace

int main(int argc, char **argv)
{
    int seconds = 60, timeout_ms = 2000;
    std::uint64_t seed = std::uint64_t(std::time(nullptr));
    std::size_t max_len = 4096;
    std::string dict_path, seeds_dir, out_dir = "/tmp", sets_text = "default,-o,-lN,-dT";
    std::vector<std::string> target;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value for " + a);
            return argv[++i];
        };
        if (a == "--seconds") seconds = std::atoi(value().c_str());
        else if (a == "--timeout-ms") timeout_ms = std::atoi(value().c_str());
        else if (a == "--seed") seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--max-len") max_len = std::strtoul(value().c_str(), nullptr, 10);
        else if (a == "--dict") dict_path = value();
        else if (a == "--seeds") seeds_dir = value();
        else if (a == "--sets") sets_text = value();
        else if (a == "--out") out_dir = value();
        else if (a == "--") {
            for (i++; i < argc; i++) target.push_back(argv[i]);
        } else die("unknown argument " + a);
    }
    if (seeds_dir.empty() || target.empty()) die("usage: mutate [options] --seeds DIR -- TLGEN");
    if (access(target[0].c_str(), X_OK) != 0) die("cannot run " + target[0]);
    if (timeout_ms <= 0 || seconds < 0 || max_len == 0) die("bad --seconds, --timeout-ms or --max-len");
    // Sanitizer reports must end the run at once and with an abort.
    setenv("ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0:allocator_may_return_null=1", 0);
    setenv("UBSAN_OPTIONS", "halt_on_error=1:abort_on_error=1:print_stacktrace=1", 0);

    std::vector<std::string> sets = split_sets(sets_text);
    if (sets.empty()) die("no option sets");
    Mutator mutator(seed, read_seeds(seeds_dir, max_len), dict_path.empty() ? std::vector<Bytes>{} : read_dict(dict_path),
                    max_len);
    std::string input = out_dir + "/mutate-input-" + std::to_string(getpid()) + ".tlg";

    long runs = 0, timeouts = 0, status0 = 0, status1 = 0, oom = 0;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const std::string &set = sets[std::size_t(runs) % sets.size()];
        Bytes grammar = mutator.next();
        {
            std::ofstream f(input, std::ios::binary | std::ios::trunc);
            f.write(grammar.data(), std::streamsize(grammar.size()));
            if (!f) die("cannot write " + input);
        }
        std::vector<std::string> cmd = target;
        if (!set.empty()) cmd.push_back(set);
        cmd.push_back(input);
        Outcome o = run(cmd, timeout_ms);
        runs++;
        std::string fault = fault_of(o);
        if (fault.empty()) {
            if (o.timed_out) timeouts++;
            else if (o.signal) oom++;
            else (o.status == 0 ? status0 : status1)++;
            continue;
        }
        std::string saved = out_dir + "/mutate-fault-" + std::to_string(seed) + "-" + std::to_string(runs) + ".tlg";
        std::rename(input.c_str(), saved.c_str());
        std::cout << "FAULT after " << runs << " runs (seed " << seed << "): " << fault << "\n";
        std::cout << "command:";
        for (std::size_t k = 0; k + 1 < cmd.size(); k++) std::cout << " " << cmd[k];
        std::cout << " " << saved << "\n";
        std::cout << "---- standard error:\n" << o.err_head.substr(0, 8192);
        std::cout << "---- end of standard output:\n" << o.out_tail.substr(o.out_tail.size() > 600 ? o.out_tail.size() - 600 : 0);
        std::cout << "\n---- input (" << grammar.size() << " bytes; \\ooo is a byte in octal):\n";
        show_bytes(grammar);
        std::cout << "----\n";
        return 1;
    }
    unlink(input.c_str());
    std::cout << "mutate: " << runs << " runs in " << seconds << " s (seed " << seed << "): " << status0
              << " complete, " << status1 << " with status 1, " << oom << " out of memory, " << timeouts
              << " timeouts, no fault\n";
    return 0;
}
