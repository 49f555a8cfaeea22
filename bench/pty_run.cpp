// Runs a program (zelva03, or zelva03 under a wrapper such as valgrind) in a
// pseudo-terminal of 80x25 as xterm-256color, types a reading into it and
// measures: the time until the title's frame has been read, the CPU it uses
// while waiting on a page, and its peak resident memory. Every wait for the
// screen is a wait for the end of a synchronized-output frame.
//
//   zelva_bench_pty startup RUNS [--answer TERMINAL] -- PROGRAM...
//       start-up time over RUNS short runs
//   zelva_bench_pty short [--answer TERMINAL] -- PROGRAM...  the title, page 1, leave
//   zelva_bench_pty reading [--idle SECONDS] [--timeout SECONDS] [--frames FILE] [--answer TERMINAL]
//       -- PROGRAM...
//       a full reading, waiting SECONDS on page 1 first and measuring that
//       wait; FILE gets the size of each frame, one a line
//
// The start-up queries are answered at once, as TERMINAL would: xterm (the
// default), screen (GNU screen), linux (the Linux console), or none.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/reading.hpp"
#include "tests/support/proc_reader.hpp"
#include "tests/support/terminal_answers.hpp"

namespace zelva::bench {
namespace {

using Nanos = long long;

Nanos now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "zelva_bench_pty: %s\n", what.c_str());
    std::exit(1);
}

// Finds a byte string in a stream read in pieces. The patterns used begin
// with an ESC that occurs nowhere else in them, so a mismatch restarts.
class Matcher {
public:
    explicit Matcher(std::string_view pattern) : pattern_(pattern) {}
    bool step(char c) {
        if (c == pattern_[matched_]) {
            if (++matched_ == pattern_.size()) {
                matched_ = 0;
                return true;
            }
        } else {
            matched_ = c == pattern_[0] ? 1 : 0;
        }
        return false;
    }

private:
    std::string_view pattern_;
    std::size_t matched_ = 0;
};

// The answers to the start-up queries, sent on reading the last of them.
std::string_view answersOf(std::string_view terminal) {
    if (terminal == "xterm") return answers::kXterm;
    if (terminal == "screen") return answers::kGnuScreen;
    if (terminal == "linux") return answers::kLinuxConsole;
    if (terminal == "none") return "";
    fail("no such terminal to answer as: " + std::string(terminal));
}

class Child {
public:
    Child(const std::vector<char*>& argv, std::string_view answers) : answers_(answers) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        started_ = now();
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) fail("forkpty failed");
        if (pid_ == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            ::execvp(argv[0], argv.data());
            std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
            ::_exit(127);
        }
    }
    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    Nanos started() const { return started_; }
    long frames() const { return frames_; }
    std::size_t bytes() const { return bytes_; }
    Nanos firstFrameAt() const { return firstFrameAt_; }
    std::size_t firstFrameBytes() const { return firstFrameBytes_; }
    // Each frame's bytes, from its CSI ? 2026 h to its CSI ? 2026 l.
    const std::vector<std::size_t>& frameSizes() const { return frameSizes_; }

    void type(std::string_view keys) {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            fail("cannot type");
    }

    // Reads what the program wrote for up to `timeout`; false at its end.
    bool pump(Nanos timeout) {
        pollfd in{master_, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(std::max<Nanos>(timeout / 1'000'000, 0)));
        if (ready < 0 && errno == EINTR) return true;
        if (ready <= 0) return ready == 0;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: the program has closed the terminal
        for (ssize_t i = 0; i < n; ++i) {
            ++bytes_;
            if (frameBegin_.step(buffer[i])) frameBegan_ = bytes_ - kFrameBegin.size();
            if (frameEnd_.step(buffer[i])) {
                if (++frames_ == 1) {
                    firstFrameAt_ = now();
                    firstFrameBytes_ = bytes_;
                }
                if (frameBegan_) frameSizes_.push_back(bytes_ - *frameBegan_);
                frameBegan_.reset();  // the end of the run sends an end alone
            }
            if (attributesQuery_.step(buffer[i]) && !answers_.empty()) type(answers_);
        }
        return true;
    }

    // Reads until `count` frames have ended.
    void waitForFrames(long count, Nanos timeout) {
        const Nanos until = now() + timeout;
        while (frames_ < count) {
            const Nanos left = until - now();
            if (left <= 0) fail("no frame " + std::to_string(count) + " within the timeout");
            if (!pump(left)) fail("the program ended before frame " + std::to_string(count));
        }
    }

    // Reads to the end of the output, then reaps the program.
    int waitForExit(Nanos timeout, rusage& usage) {
        const Nanos until = now() + timeout;
        while (now() < until && pump(until - now())) {
        }
        int status = 0;
        for (;;) {
            const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
            if (done == pid_) break;
            if (now() > until) fail("the program did not end within the timeout");
            ::usleep(1000);
        }
        reaped_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    Nanos started_ = 0;
    long frames_ = 0;
    std::size_t bytes_ = 0;
    Nanos firstFrameAt_ = 0;
    std::size_t firstFrameBytes_ = 0;
    static constexpr std::string_view kFrameBegin = "\x1b[?2026h";
    Matcher frameBegin_{kFrameBegin};
    Matcher frameEnd_{"\x1b[?2026l"};
    std::optional<std::size_t> frameBegan_;
    std::vector<std::size_t> frameSizes_;
    Matcher attributesQuery_{"\x1b[c"};
    std::string_view answers_;
};

// CPU time of a running process, in nanoseconds.
Nanos cpuTime(pid_t pid) {
    clockid_t clock;
    timespec ts{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) fail("no CPU clock");
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string keyBytes(const KeyEvent& key) {
    switch (key.key) {
        case Key::Enter:
            return "\r";
        case Key::Escape:
            return "\x1b";  // a lone ESC: the program waits out its sequence timeout
        case Key::Character:
            return std::string(1, static_cast<char>(key.ch));
        default:
            fail("a key the pty run cannot type");
    }
}

double ms(Nanos n) {
    return static_cast<double>(n) / 1e6;
}
Nanos seconds(double s) {
    return static_cast<Nanos>(s * 1e9);
}

struct Options {
    double idle = 0;
    double timeout = 10;
    const char* frames = nullptr;  // where to list the frame sizes
    const char* answer = "xterm";  // the terminal answering the start-up queries
};

void reportExit(int status, const rusage& usage) {
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (WIFEXITED(status)) {
        std::printf("  exit status %d; CPU for the whole run %.1f ms; peak resident memory %ld KiB\n",
                    WEXITSTATUS(status), cpu, usage.ru_maxrss);
    } else {
        std::printf("  ended by signal %d; peak resident memory %ld KiB\n", WTERMSIG(status),
                    usage.ru_maxrss);
    }
}

// The title, one key to page 1, then the back-quote to leave.
Nanos shortRun(const std::vector<char*>& argv, const Options& options, bool verbose) {
    Child child(argv, answersOf(options.answer));
    const Nanos timeout = seconds(options.timeout);
    child.waitForFrames(1, timeout);
    const Nanos startup = child.firstFrameAt() - child.started();
    child.type(" ");
    child.waitForFrames(2, timeout);
    child.type("`");
    rusage usage{};
    const int status = child.waitForExit(timeout, usage);
    if (verbose) {
        const std::vector<std::size_t>& frames = child.frameSizes();
        std::printf(
            "short run, answering as %s: title after %.2f ms (%zu bytes with the start-up codes, its frame "
            "%zu), page 1's frame %zu bytes, %zu bytes in all\n",
            options.answer, ms(startup), child.firstFrameBytes(), frames.size() > 0 ? frames[0] : 0,
            frames.size() > 1 ? frames[1] : 0, child.bytes());
        reportExit(status, usage);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the short run did not end with status 0");
    return startup;
}

int startup(int runs, const std::vector<char*>& argv, const Options& options) {
    std::vector<Nanos> times;
    for (int i = 0; i < runs; ++i) times.push_back(shortRun(argv, options, false));
    std::sort(times.begin(), times.end());
    std::printf(
        "Start-up, from fork to the end of the title's frame read from the pty, answering as %s, %d runs:\n",
        options.answer, runs);
    std::printf("  min %.2f ms, median %.2f ms, max %.2f ms\n", ms(times.front()),
                ms(times[times.size() / 2]), ms(times.back()));
    return 0;
}

int reading(const std::vector<char*>& argv, const Options& options) {
    const ReaderScreens screens = builtInReaderScreens();
    const Reading reading = fullReading(static_cast<int>(screens.issue.pages.size()));
    const Nanos timeout = seconds(options.timeout);

    Child child(argv, answersOf(options.answer));
    child.waitForFrames(1, timeout);
    std::printf("Full reading in a pty (%zu keys):\n", reading.keys.size());
    std::printf("  title after %.2f ms (%zu bytes with the start-up codes)\n",
                ms(child.firstFrameAt() - child.started()), child.firstFrameBytes());
    for (std::size_t i = 0; i + 1 < reading.keys.size(); ++i) {
        child.type(keyBytes(reading.keys[i]));
        child.waitForFrames(static_cast<long>(i) + 2, timeout);
        if (i == 0 && options.idle > 0) {
            const Nanos cpu0 = cpuTime(child.pid());
            const long ticks0 = proc::stat(child.pid()).cpuTicks;
            const long switches0 = proc::contextSwitches(child.pid());
            const std::size_t bytes0 = child.bytes();
            const Nanos start = now();
            const Nanos until = start + seconds(options.idle);
            while (now() < until) {
                if (!child.pump(until - now())) fail("the program ended while waiting on page 1");
            }
            const Nanos elapsed = now() - start;
            const Nanos cpu = cpuTime(child.pid()) - cpu0;
            const long ticks = proc::stat(child.pid()).cpuTicks - ticks0;
            std::printf(
                "  idle on page 1 for %.2f s: CPU %.1f us = %.4f %% of one core (/proc stat: %ld ticks of "
                "1/%ld s); %ld wake-ups; %zu bytes written\n",
                static_cast<double>(elapsed) / 1e9, ms(cpu),
                100.0 * static_cast<double>(cpu) / static_cast<double>(elapsed), ticks,
                ::sysconf(_SC_CLK_TCK), proc::contextSwitches(child.pid()) - switches0,
                child.bytes() - bytes0);
        }
    }
    const Nanos typedAll = now();
    child.type(keyBytes(reading.keys.back()));  // the end: the closing, then the program leaves
    rusage usage{};
    const int status = child.waitForExit(timeout, usage);
    std::printf("  %ld frames, %zu bytes written in all; the last key to the program's end %.2f ms\n",
                child.frames(), child.bytes(), ms(now() - typedAll));
    reportExit(status, usage);
    if (options.frames) {
        FILE* list = std::fopen(options.frames, "w");
        if (!list) fail(std::string("cannot write ") + options.frames);
        for (std::size_t size : child.frameSizes()) std::fprintf(list, "%zu\n", size);
        std::fclose(list);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: zelva_bench_pty startup RUNS [--answer T] -- PROGRAM...\n"
                 "       zelva_bench_pty short [--timeout S] [--answer T] -- PROGRAM...\n"
                 "       zelva_bench_pty reading [--idle S] [--timeout S] [--frames FILE] [--answer T] -- "
                 "PROGRAM...\n"
                 "       T: xterm (the default), screen, linux or none\n");
    return 2;
}

}  // namespace
}  // namespace zelva::bench

int main(int argc, char** argv) {
    using namespace zelva::bench;
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    Options options;
    int runs = 0;
    int i = 2;
    if (mode == "startup") {
        if (argc < 3) return usage();
        runs = std::atoi(argv[i++]);
        if (runs < 1) return usage();
    }
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
            options.idle = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            options.frames = argv[++i];
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            options.timeout = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
            options.answer = argv[++i];
        } else {
            return usage();
        }
    }
    if (i + 1 >= argc) return usage();
    std::vector<char*> program(argv + i + 1, argv + argc);
    program.push_back(nullptr);
    if (mode == "startup") return startup(runs, program, options);
    if (mode == "short") {
        shortRun(program, options, true);
        return 0;
    }
    if (mode == "reading") return reading(program, options);
    return usage();
}
