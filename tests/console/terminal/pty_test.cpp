// The real program on a pseudo-terminal, with the test playing the terminal:
// its output goes into libvterm, which also answers its queries. Checks that
// the terminal comes back as it was after every way a run can end.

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
#include <sstream>
#include <string>

#include "emulator.hpp"

#ifndef ZELVA03_PROGRAM
#error "ZELVA03_PROGRAM must name the program under test"
#endif

namespace zelva {
namespace {

// Runs the program under test on a pseudo-terminal pair and judges it by the bytes it writes, the
// line settings it leaves and its wait status. PtyRun forks it and plays the terminal, but on one
// thread: output is collected, drawn into the emulator and answered only while a test is inside
// one of the reading calls. The tests therefore settle first, then send keys or a signal, then
// read again or wait for the exit before they compare. The terminal's slave side stays open in the
// test, so its settings can still be read after the program has gone.
constexpr const char* kProgram = ZELVA03_PROGRAM;
using Clock = std::chrono::steady_clock;

// Compares the flag words and control characters one by one; the line speeds and any padding in
// the struct play no part.
bool sameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Direct: the program leads its own session on the terminal, as under a
// terminal emulator that starts it. JobControl: a stand-in shell leads the
// session and runs the program as its foreground job, so it can be stopped.
enum class Spawn { Direct, JobControl };

// Tests name only the fields they change; the default size is the 80x25 that the small-terminal
// notice asks for.
struct Options {
    int rows = 25;
    int columns = 80;
    bool kitty = false;  // answer the keyboard protocol query
    Spawn spawn = Spawn::Direct;
};

// Owns both ends of the terminal and the child process, so it can't be copied: a second destructor
// would close and kill the same things again.
class PtyRun {
public:
    explicit PtyRun(Options options) : options_(options), vt_(options.rows, options.columns) {
        winsize size{static_cast<unsigned short>(options.rows), static_cast<unsigned short>(options.columns),
                     0, 0};
        // The size is set before the fork, so the program finds it in place at its first look.
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        ::tcgetattr(slave_, &before_);
        int report[2];
        if (::pipe(report) != 0) throw std::runtime_error("pipe");
        child_ = ::fork();
        if (child_ == 0) startChild(report[1]);
        ::close(report[1]);
        job_ = child_;
        // Blocks until the shell has forked the job. The test's own write end is closed by now, so
        // a shell that dies before forking gives end of file here, and job_ becomes -1, instead of
        // a wait without end.
        if (options.spawn == Spawn::JobControl && ::read(report[0], &job_, sizeof job_) != sizeof job_)
            job_ = -1;
        ::close(report[0]);
    }

    ~PtyRun() {
        // Once waitExit has reaped the child, its pid may belong to another process and must not
        // be signalled. job_ is checked as well because kill with -1 would reach every process the
        // user may signal.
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
            // Before the first output this polls in 50 ms slices; after it, one gap of quietMs
            // ends the wait. With the defaults, output from 100 to 400 ms returns at about 700 ms.
            // A silent program uses up maxMs and returns without a failure, so the checks that
            // follow have to notice.
            if (readOnce(any ? quietMs : 50)) {
                any = true;
            } else if (any) {
                return;
            }
        }
    }
    // Reads whatever comes within `ms`, if anything.
    void drain(int ms) {
        // The timeout starts afresh after each read: with 600 ms, a chunk arriving at 200 ms moves
        // the return to about 800 ms.
        while (readOnce(ms)) {
        }
    }
    // Searches everything collected so far, so a sequence split over two reads is still found and
    // one already there returns at once. Passing the output size noted before an event as `from`
    // keeps older matches out.
    bool waitForOutput(std::string_view bytes, std::size_t from = 0, int maxMs = 10000) {
        auto end = Clock::now() + std::chrono::milliseconds(maxMs);
        while (output_.find(bytes, from) == std::string::npos && Clock::now() < end) readOnce(50);
        return output_.find(bytes, from) != std::string::npos;
    }

    // ASSERT_EQ only leaves this function; the test that called it goes on with the failure
    // recorded.
    void send(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The emulator and the kernel's window size must agree, or the repaint would be drawn for one
    // size and read at another.
    void resize(int rows, int columns) {
        vt_.resize(rows, columns);
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
    }

    void closeMaster() {
        ::close(master_);
        // Tells waitExit to sleep instead of reading, and the destructor that there is nothing
        // left to close.
        master_ = -1;
    }

    // The exit status, once the session's first process has ended.
    std::optional<int> waitExit(int maxMs = 10000) {
        auto end = Clock::now() + std::chrono::milliseconds(maxMs);
        while (!status_ && Clock::now() < end) {
            // Reading goes on during the wait because a program with output left to write would
            // block on a full terminal buffer and never exit.
            if (master_ >= 0) {
                readOnce(20);
            } else {
                ::usleep(10'000);
            }
            int status = 0;
            // WNOHANG keeps the loop in charge of the deadline. The usage covers the child and the
            // descendants it has waited for, so under JobControl it includes the program as well
            // as the shell.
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
        // The line reads like "123 (prog) T 1": the name may itself hold spaces or brackets, so
        // the last ')' is the reliable mark, and the state letter stands two places after it.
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
        // Counting starts at 3 because the text was cut at the state, the line's third field;
        // fields 14 and 15 are user and system time.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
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
    // All zero until waitExit has reaped the child.
    const rusage& usage() const { return usage_; }

private:
    // Runs in the forked child and must never return into the test code. It leaves by exec, by a
    // signal or by _exit, which skips the exit handlers and unflushed buffers copied from the test
    // process.
    [[noreturn]] void startChild(int report) {
        ::close(master_);
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);  // the crash tests leave no core files
        // Starts a new session with the slave as its controlling terminal and as standard input,
        // output and error. The 127 here and after a failed exec matches no status the tests
        // expect.
        if (::login_tty(slave_) != 0) ::_exit(127);
        if (options_.spawn == Spawn::Direct) {
            ::execl(kProgram, kProgram, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::signal(SIGHUP, SIG_IGN);  // outlive a hangup, to report the job's status
        pid_t job = ::fork();
        // Both parent and child call setpgid, so the group exists whichever runs first. Taking the
        // foreground from a background group raises SIGTTOU, which would stop the job, hence the
        // ignore around it. Both signals go back to their defaults before exec, because an ignored
        // signal stays ignored across it.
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
        // Without WUNTRACED a stopped job does not end this wait, so the shell sits through a stop
        // and continue until the program really ends.
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        // The shell dies by the job's own signal, so waitExit sees the same kind of status with or
        // without a shell in between.
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            ::raise(WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }

    // The one place where output is read. Returns true only if bytes came; a timeout, a hangup and
    // a read error all give false.
    bool readOnce(int timeoutMs) {
        pollfd in{master_, POLLIN, 0};
        if (::poll(&in, 1, timeoutMs) <= 0 || !(in.revents & POLLIN)) return false;
        char buffer[65536];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        std::string_view bytes(buffer, static_cast<std::size_t>(n));
        output_.append(bytes);
        if (options_.kitty) {  // answer the query before the device attributes that fence it
            // The search covers the joined output, so a query split between two reads is still
            // seen. Moving one past each match answers it once: a query at offset 40 sets the next
            // search to start at 41.
            for (auto at = output_.find("\x1b[?u", queryScan_); at != std::string::npos;
                 at = output_.find("\x1b[?u", queryScan_)) {
                // Reports the protocol as present with no enhancements switched on.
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
    // Empty until the child has been reaped; waitExit and the destructor both go by it.
    std::optional<int> status_;
    rusage usage_{};
    std::string output_;
    std::size_t queryScan_ = 0;
};

// False for a run that timed out and for one killed by a signal, so 143 here means a real exit
// with that code.
bool exitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The terminal modes the program left: the bytes after its last entry into
// the alternate screen must take every mode back.
void expectModesLeft(const std::string& output) {
    // Starting from the last entry matters after a stop and continue, where an earlier leave would
    // otherwise satisfy the checks below.
    auto entered = output.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    std::string after = output.substr(entered);
    EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(after.find("\x1b[0m"), std::string::npos);
}

TEST(Pty, WithoutATerminalItSaysSoAndExitsOne) {
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execl(kProgram, kProgram, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Reads to end of file, which comes only because the test has closed its own copies of the
    // write ends.
    auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return text;
    };
    std::string stdoutText = drain(out[0]);
    std::string stderrText = drain(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(exitedWith(status, 1));
    EXPECT_EQ(stdoutText, "");
    ASSERT_FALSE(stderrText.empty());
    // The first newline must also be the last character, so the message is exactly one line: "no
    // tty\n" has it at 6, with size 7.
    EXPECT_EQ(stderrText.find('\n'), stderrText.size() - 1) << stderrText;
}

TEST(Pty, NormalEndLeavesThePictureAndTheTerminalAsFound) {
    PtyRun run({});
    run.settle();
    ASSERT_NE(run.output().find("\x1b[?1049h"), std::string::npos) << "the title was not drawn";
    // At the usual 100 ticks a second, the two allowed below are 20 ms out of a 600 ms wait.
    long idleStart = run.cpuTicks();
    run.drain(600);  // waiting for a key must cost no CPU
    EXPECT_LE(run.cpuTicks() - idleStart, 2);

    run.send("x");  // ends the title wait
    run.settle();
    run.send("`");  // leaves from the first page
    auto status = run.waitExit();
    ASSERT_TRUE(exitedWith(status, 0));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
    // This run never answers the keyboard query, so the program has to take the protocol as
    // absent.
    EXPECT_EQ(run.output().find("\x1b[>1u"), std::string::npos) << "kitty mode pushed unasked";
    EXPECT_EQ(run.output().find("\x1b[<u"), std::string::npos);

    // The closing picture, as the alternate screen showed it, is written
    // once more on the normal screen, with the cursor on row 22.
    const std::string& out = run.output();
    auto left = out.rfind("\x1b[?1049l");
    // A fresh emulator is fed the output in two parts, split at the last leave of the alternate
    // screen: the first gives the picture as it was shown there, the second what the normal screen
    // ends up with. Its rows count from 0, so 21 is row 22.
    Emulator replay(25, 80);
    replay.feed(std::string_view(out).substr(0, left));
    auto picture = replay.lines();
    replay.feed(std::string_view(out).substr(left));
    EXPECT_EQ(replay.lines(), picture);
    EXPECT_EQ(replay.cursor().row, 21);
    EXPECT_EQ(replay.cursor().col, 0);
}

TEST(Pty, KittyKeyboardIsPushedWhereOfferedAndPoppedAtTheEnd) {
    PtyRun run({.kitty = true});
    ASSERT_TRUE(run.waitForOutput("\x1b[>1u"));
    run.drain(300);
    auto pushed = run.output().find("\x1b[>1u");
    auto title = run.vt().lines();
    run.send("\x1b[27u");  // Esc as the protocol sends it: a key like any other
    run.settle();
    EXPECT_NE(run.vt().lines(), title) << "the title did not take Esc";
    run.send("`");
    ASSERT_TRUE(exitedWith(run.waitExit(), 0));
    auto popped = run.output().find("\x1b[<u", pushed);
    ASSERT_NE(popped, std::string::npos);
    // The keyboard protocol keeps a separate mode stack for each screen, so a pop sent after
    // leaving the alternate screen would miss the entry pushed there.
    EXPECT_LT(popped, run.output().rfind("\x1b[?1049l"));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
}

TEST(Pty, SigtermRestoresTheTerminalAndEndsWith143) {
    PtyRun run({});
    run.settle();
    ::kill(run.job(), SIGTERM);
    // 128 + 15 = 143 as an ordinary exit: the program catches the signal and ends by itself.
    ASSERT_TRUE(exitedWith(run.waitExit(), 128 + SIGTERM));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
}

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, RestoresTheTerminalThenDiesByTheSignal) {
    PtyRun run({});
    run.settle();
    ::kill(run.job(), GetParam());
    auto status = run.waitExit();
    ASSERT_TRUE(status.has_value());
    // Demands a real death by the signal; an exit with 128 plus its number would not pass.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << std::hex << *status;
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives names such as SEGV, which suit a test name because they hold
                             // only letters.
                             return std::string(sigabbrev_np(info.param));
                         });

// The terminal goes away: as a SIGHUP from the kernel where the program
// leads the session, as a bare hangup on its input where a shell does.
class Hangup : public ::testing::TestWithParam<Spawn> {};

TEST_P(Hangup, EndsTheRunWithStatusOnePromptlyAndWithoutSpinning) {
    PtyRun run({.spawn = GetParam()});
    run.settle();
    run.closeMaster();
    auto start = Clock::now();
    // Waits longer than the two seconds allowed, so a somewhat late end is still reaped and
    // reported with its status.
    auto status = run.waitExit(3000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(exitedWith(status, 1)) << (status ? *status : -1);
    double cpu = static_cast<double>(run.usage().ru_utime.tv_sec + run.usage().ru_stime.tv_sec) +
                 static_cast<double>(run.usage().ru_utime.tv_usec + run.usage().ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Hangup, ::testing::Values(Spawn::Direct, Spawn::JobControl),
                         [](const ::testing::TestParamInfo<Spawn>& info) {
                             return std::string(info.param == Spawn::Direct ? "SessionLeader" : "ShellJob");
                         });

TEST(Pty, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    // The shell is needed here: a session leader started directly is in an orphaned process group,
    // where the default action of SIGTSTP is discarded and nothing would stop.
    PtyRun run({.spawn = Spawn::JobControl});
    run.settle();
    auto screen = run.vt().lines();
    termios raw = run.termiosNow();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));

    // Noted before the signal, so that only bytes written because of it can match.
    std::size_t mark = run.output().size();
    ::kill(run.job(), SIGTSTP);
    auto until = Clock::now() + std::chrono::seconds(3);
    while (!run.stopped() && Clock::now() < until) run.drain(20);
    ASSERT_TRUE(run.stopped());
    ASSERT_TRUE(run.waitForOutput("\x1b[?1049l", mark));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    EXPECT_NE(run.output().find("\x1b[?1049l", mark), std::string::npos);

    // Moved on again, or the entry into the alternate screen from the start of the run could pass
    // for the one after SIGCONT.
    mark = run.output().size();
    ::kill(run.job(), SIGCONT);
    run.settle();
    EXPECT_TRUE(sameTermios(run.termiosNow(), raw));
    EXPECT_NE(run.output().find("\x1b[?1049h", mark), std::string::npos);
    EXPECT_NE(run.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
    EXPECT_EQ(run.vt().lines(), screen);

    run.send("x");
    run.settle();
    run.send("`");
    EXPECT_TRUE(exitedWith(run.waitExit(), 0));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
}

// What the first page looks like on a terminal of the right size.
std::vector<std::u32string> firstPage() {
    // The program is still running on return; the destructor kills it.
    PtyRun run({});
    run.settle();
    run.send("x");
    run.settle();
    return run.vt().lines();
}

TEST(Pty, SmallTerminalShowsANoticeAnswersKeysAndRepaintsWhenGrown) {
    auto page = firstPage();
    PtyRun run({.rows = 20, .columns = 70});
    run.settle();
    std::u32string notice = run.vt().text(0);
    EXPECT_NE(notice.find(U"80x25"), std::u32string::npos) << "no needed size";
    EXPECT_NE(notice.find(U"70x20"), std::u32string::npos) << "no actual size";
    for (int row = 1; row < 20; ++row) EXPECT_EQ(run.vt().text(row), U"") << row;

    run.send("x");  // still a key: the title wait ends unseen
    run.drain(300);
    EXPECT_EQ(run.vt().text(0), notice);

    run.resize(25, 80);
    run.settle();
    // Shows that the key sent while only the notice was visible did end the title wait: the grown
    // terminal has the first page, not the title.
    EXPECT_EQ(run.vt().lines(), page);
}

TEST(Pty, AnyResizeRepaintsInFull) {
    PtyRun run({});
    run.settle();
    auto title = run.vt().lines();
    std::size_t mark = run.output().size();
    run.resize(30, 100);
    run.settle();
    EXPECT_NE(run.output().find("\x1b[2J", mark), std::string::npos);
    auto now = run.vt().lines();
    ASSERT_EQ(now.size(), 30u);
    // The picture keeps its place at the top left; the five added rows must stay empty.
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(now[static_cast<std::size_t>(row)], title[static_cast<std::size_t>(row)]);
    for (int row = 25; row < 30; ++row) EXPECT_EQ(now[static_cast<std::size_t>(row)], U"");
}

}  // namespace
}  // namespace zelva
