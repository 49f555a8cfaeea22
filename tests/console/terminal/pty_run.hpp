#pragma once
// The real program on a pseudo-terminal, with the test playing the terminal:
// its output goes into libvterm, which also answers its queries. Shared by
// the terminal tests and the end-to-end fault tests.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "emulator.hpp"

#ifndef ZELVA03_PROGRAM
#error "ZELVA03_PROGRAM must name the program under test"
#endif

namespace zelva {

inline constexpr const char* kProgram = ZELVA03_PROGRAM;
using Clock = std::chrono::steady_clock;

inline bool sameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Direct: the program leads its own session on the terminal, as under a
// terminal emulator that starts it. JobControl: a stand-in shell leads the
// session and runs the program as its foreground job, so it can be stopped.
enum class Spawn { Direct, JobControl };
inline void PrintTo(Spawn spawn, std::ostream* out) {
    *out << (spawn == Spawn::Direct ? "session leader" : "shell job");
}

struct Options {
    int rows = 25;
    int columns = 80;
    bool kitty = false;  // answer the keyboard protocol query
    Spawn spawn = Spawn::Direct;
};

class PtyRun {
public:
    explicit PtyRun(Options options) : options_(options), vt_(options.rows, options.columns) {
        winsize size{static_cast<unsigned short>(options.rows), static_cast<unsigned short>(options.columns),
                     0, 0};
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        ::tcgetattr(slave_, &before_);
        int report[2];
        if (::pipe(report) != 0) throw std::runtime_error("pipe");
        child_ = ::fork();
        if (child_ == 0) startChild(report[1]);
        ::close(report[1]);
        job_ = child_;
        if (options.spawn == Spawn::JobControl && ::read(report[0], &job_, sizeof job_) != sizeof job_)
            job_ = -1;
        ::close(report[0]);
    }

    ~PtyRun() {
        if (!status_) {
            if (job_ > 0) ::kill(job_, SIGKILL);
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads until output has come and then stopped for `quietMs`.
    void settle(int quietMs = 300, int maxMs = 10000) {
        auto end = Clock::now() + std::chrono::milliseconds(maxMs);
        bool any = false;
        while (Clock::now() < end) {
            if (readOnce(any ? quietMs : 50)) {
                any = true;
            } else if (any) {
                return;
            }
        }
    }
    // Reads whatever comes within `ms`, if anything.
    void drain(int ms) {
        while (readOnce(ms)) {
        }
    }
    bool waitForOutput(std::string_view bytes, std::size_t from = 0, int maxMs = 10000) {
        auto end = Clock::now() + std::chrono::milliseconds(maxMs);
        while (output_.find(bytes, from) == std::string::npos && Clock::now() < end) readOnce(50);
        return output_.find(bytes, from) != std::string::npos;
    }

    void send(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void resize(int rows, int columns) {
        vt_.resize(rows, columns);
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
    }

    void closeMaster() {
        ::close(master_);
        master_ = -1;
    }

    // The exit status, once the session's first process has ended.
    std::optional<int> waitExit(int maxMs = 10000) {
        auto end = Clock::now() + std::chrono::milliseconds(maxMs);
        while (!status_ && Clock::now() < end) {
            if (master_ >= 0) {
                readOnce(20);
            } else {
                ::usleep(10'000);
            }
            int status = 0;
            if (::wait4(child_, &status, WNOHANG, &usage_) == child_) status_ = status;
        }
        if (status_ && master_ >= 0) drain(50);  // the last bytes written
        return status_;
    }

    // Whether the program (the job) is stopped, as /proc tells.
    bool stopped() const {
        std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
    }
    // CPU time the program has used, in clock ticks.
    long cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
    }
    // The system call the program is blocked in (SYS_write: in the middle of
    // writing output nobody reads yet), or -1 while it runs.
    long blockedIn() const {
        std::ifstream syscall("/proc/" + std::to_string(job_) + "/syscall");
        std::string first;
        if (!(syscall >> first) || first == "running") return -1;
        return std::stol(first);
    }
    // Bytes typed and not yet read by the program.
    int unreadInput() const {
        int count = 0;
        return ::ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
    }

    termios termiosNow() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now;
    }
    const termios& termiosBefore() const { return before_; }
    const std::string& output() const { return output_; }
    Emulator& vt() { return vt_; }
    pid_t job() const { return job_; }
    const rusage& usage() const { return usage_; }

private:
    [[noreturn]] void startChild(int report) {
        ::close(master_);
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);  // the crash tests leave no core files
        if (::login_tty(slave_) != 0) ::_exit(127);
        if (options_.spawn == Spawn::Direct) {
            ::execl(kProgram, kProgram, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::signal(SIGHUP, SIG_IGN);  // outlive a hangup, to report the job's status
        pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            ::execl(kProgram, kProgram, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(job, job);
        [[maybe_unused]] ssize_t n = ::write(report, &job, sizeof job);
        int status = 0;
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            ::raise(WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }

    bool readOnce(int timeoutMs) {
        pollfd in{master_, POLLIN, 0};
        if (::poll(&in, 1, timeoutMs) <= 0 || !(in.revents & POLLIN)) return false;
        char buffer[65536];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        std::string_view bytes(buffer, static_cast<std::size_t>(n));
        output_.append(bytes);
        if (options_.kitty) {  // answer the query before the device attributes that fence it
            for (auto at = output_.find("\x1b[?u", queryScan_); at != std::string::npos;
                 at = output_.find("\x1b[?u", queryScan_)) {
                send("\x1b[?0u");
                queryScan_ = at + 1;
            }
        }
        vt_.feed(bytes);
        std::string replies = vt_.takeReplies();
        if (!replies.empty()) send(replies);
        return true;
    }

    Options options_;
    Emulator vt_;
    int master_ = -1;
    int slave_ = -1;
    termios before_{};
    pid_t child_ = -1;
    pid_t job_ = -1;
    std::optional<int> status_;
    rusage usage_{};
    std::string output_;
    std::size_t queryScan_ = 0;
};

inline bool exitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The terminal modes the program left: the bytes after its last entry into
// the alternate screen must take every mode back.
inline void expectModesLeft(const std::string& output) {
    auto entered = output.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    std::string after = output.substr(entered);
    EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(after.find("\x1b[0m"), std::string::npos);
}

}  // namespace zelva
