#include "tests/support/pty_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/proc_reader.hpp"
#include "tests/support/programs.hpp"

namespace zelva {

bool sameTermios(const termios& a, const termios& b) {
    // Compares the four flag words and the control characters; line speeds are left out.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void PrintTo(Spawn spawn, std::ostream* out) {
    *out << (spawn == Spawn::Direct ? "session leader" : "shell job");
}

PtyRun::PtyRun(Options options) : options_(options), vt_(options.rows, options.columns) {
    winsize size{static_cast<unsigned short>(options.rows), static_cast<unsigned short>(options.columns), 0,
                 0};
    // The slave side stays open here for the life of the object, so the modes can still be read
    // after the program has ended and its exit does not hang up the master.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &before_);
    if (options.quietCookedMode) {
        // Changed in before_ itself, so later comparisons and restores use these modes as the
        // starting state.
        before_.c_lflag &= ~static_cast<tcflag_t>(ISIG | ECHO);
        before_.c_iflag &= ~static_cast<tcflag_t>(IXON);
        ::tcsetattr(slave_, TCSANOW, &before_);
    }
    if (!options.typedBeforeStart.empty()) {
        send(options.typedBeforeStart);
        settle(100, 2000);  // the echo: the line discipline has taken the keys in
    }
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe");
    child_ = ::fork();
    if (child_ == 0) startChild(report[1]);
    ::close(report[1]);
    job_ = child_;
    // The write end was closed just above, so a child that dies before reporting gives end of file
    // and -1 here instead of a read that never returns.
    if (options.spawn == Spawn::JobControl && ::read(report[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
    ::close(report[0]);
}

PtyRun::~PtyRun() {
    // Once a status is held the child has been reaped and its number may belong to another
    // process, so nothing is killed.
    if (!status_) {
        // The job is killed as well because the process that waits for it would not take it along;
        // only child_ is ours to wait for.
        if (job_ > 0) ::kill(job_, SIGKILL);
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
}

void PtyRun::settle(int quietMs, int maxMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    // Ends at the first quiet stretch of quietMs. The limit is tested between reads, so the last
    // wait can run a little past maxMs.
    while (Clock::now() < end && readOnce(quietMs)) {
    }
}

void PtyRun::drain(int ms) {
    // Has no limit of its own: each piece of output starts the wait of ms again.
    while (readOnce(ms)) {
    }
}

bool PtyRun::waitForOutput(std::string_view bytes, std::size_t from, int maxMs) {
    auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (output_.find(bytes, from) == std::string::npos && Clock::now() < end) readOnce(50);
    return output_.find(bytes, from) != std::string::npos;
}

::testing::AssertionResult PtyRun::waitShows(const ScreenGrid& grid, ColourForm form, int maxMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        ::testing::AssertionResult shown = vt_.shows(grid, form);
        // The grid is compared before the time is, so there is at least one check, and on a
        // timeout the caller gets the failure naming the wrong cell.
        if (shown || Clock::now() > until) return shown;
        drain(20);
    }
}

bool PtyRun::waitStuckInAFrame(int maxMs) const {
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    while (Clock::now() < until) {
        // Nothing is read from the master in this loop, as reading would make room and let the
        // program go on.
        if (outputBacklogged() && blockedIn() != -1) return true;
        ::usleep(2000);
    }
    return false;
}

bool PtyRun::outputBacklogged() const {
    int unread = 0;
    return ::ioctl(master_, FIONREAD, &unread) == 0 && unread >= kLineBufferBytes;
}

void PtyRun::send(std::string_view bytes) {
    // A short write counts as a failure. The assertion returns from this method only, so the
    // caller carries on.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::size_t PtyRun::sendWhileReading(std::string_view bytes, int maxMs) {
    // With a blocking write both sides could wait for ever: this one for room in the input queue,
    // the program for someone to read its output.
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    // From here on readOnce only queues answers, so none is written into the middle of the keys.
    typing_ = true;
    std::string answers;
    std::size_t typed = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    while ((typed < bytes.size() || !answers.empty()) && Clock::now() < until) {
        answers += takeDueReplies();
        pollfd master{master_, POLLIN | POLLOUT, 0};
        if (::poll(&master, 1, 20) <= 0) continue;
        if (master.revents & POLLIN) readOnce(0);
        if (master.revents & POLLOUT) {
            // Answers due go out before the next keys, as a terminal's do.
            const std::string_view next =
                answers.empty() ? bytes.substr(typed, 4096) : std::string_view(answers);
            const ssize_t n = ::write(master_, next.data(), next.size());
            // A write that takes nothing changes neither typed nor answers, and the same bytes are
            // tried again on the next pass.
            if (n > 0 && answers.empty()) {
                typed += static_cast<std::size_t>(n);
            } else if (n > 0) {
                answers.erase(0, static_cast<std::size_t>(n));
            }
        }
    }
    typing_ = false;
    ::fcntl(master_, F_SETFL, flags);
    // Answers cut off by the time limit go back to the front, already due, ahead of the later
    // ones.
    if (!answers.empty()) heldReplies_.emplace_front(Clock::now(), std::move(answers));
    return typed;
}

void PtyRun::answer(std::string bytes) {
    heldReplies_.emplace_back(Clock::now() + std::chrono::milliseconds(options_.replyDelayMs),
                              std::move(bytes));
    if (!typing_) sendDueReplies();
}

std::string PtyRun::takeDueReplies() {
    std::string due;
    // Stops at the first answer not yet due, which keeps the answers in the order they were
    // queued.
    while (!heldReplies_.empty() && heldReplies_.front().first <= Clock::now()) {
        due += heldReplies_.front().second;
        heldReplies_.pop_front();
    }
    return due;
}

void PtyRun::sendDueReplies() {
    if (options_.answers) {  // each piece in a write of its own
        while (!heldReplies_.empty() && heldReplies_.front().first <= Clock::now()) {
            // Marks how much output there was when the first scripted piece went out; later pieces
            // leave it alone.
            if (!answeredAt_) answeredAt_ = output_.size();
            send(heldReplies_.front().second);
            heldReplies_.pop_front();
        }
        return;
    }
    const std::string due = takeDueReplies();
    if (!due.empty()) send(due);
}

void PtyRun::flushReplies() {
    while (!heldReplies_.empty() && master_ >= 0) {
        const auto wait = heldReplies_.front().first - Clock::now();
        // Rounded up to whole milliseconds, so the wait does not end just before the answer is
        // due. Output may end it sooner, hence the loop.
        readOnce(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        sendDueReplies();
    }
}

std::string PtyRun::takeUnreadInput() {
    const termios now = termiosNow();
    termios raw = now;
    // In line mode a read would wait for a finished line. With ICANON off and VMIN and VTIME at 0
    // it returns what is there at once, and 0 when nothing is left, which ends the loop.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);
    std::string left;
    char buffer[4096];
    for (ssize_t n; (n = ::read(slave_, buffer, sizeof buffer)) > 0;)
        left.append(buffer, static_cast<std::size_t>(n));
    ::tcsetattr(slave_, TCSANOW, &now);
    return left;
}

void PtyRun::resize(int rows, int columns) {
    // The emulator changes first, so what the program draws on learning of the new size lands on a
    // screen of that size.
    vt_.resize(std::max(rows, 1), std::max(columns, 1));  // libvterm needs a cell; the kernel takes 0x0
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyRun::closeMaster() {
    ::close(master_);
    // The mark by which waitExit, flushReplies and the destructor know that the master is gone.
    master_ = -1;
}

std::optional<int> PtyRun::waitExit(int maxMs) {
    auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!status_ && Clock::now() < end) {
        if (master_ >= 0) {
            // Reading goes on while waiting, since a program blocked on a full terminal would
            // never reach its exit.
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

std::optional<int> PtyRun::exited() {
    int status = 0;
    // A child can be reaped only once, so the status is kept and later calls return it.
    if (!status_ && ::wait4(child_, &status, WNOHANG, &usage_) == child_) status_ = status;
    return status_;
}

bool PtyRun::stopped() const {
    return proc::stat(job_).state == 'T';
}

long PtyRun::cpuTicks() const {
    return proc::stat(job_).cpuTicks;
}

void PtyRun::actAsTheShell(std::string_view text) {
    ::tcsetattr(slave_, TCSANOW, &before_);
    [[maybe_unused]] ssize_t n = ::write(slave_, text.data(), text.size());
}

long PtyRun::idleTicks(int ms) {
    const long start = cpuTicks();
    drain(ms);
    // Output during the wait lengthens it, so ms is the least time measured.
    return cpuTicks() - start;
}

long PtyRun::blockedIn() const {
    return proc::blockedIn(job_);
}

int PtyRun::unreadInput() const {
    int count = 0;
    return ::ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

bool PtyRun::waitInputTaken(int maxMs) {
    // The pseudo-terminal hands typed bytes on a moment after they are
    // written: until then none count as unread.
    drain(10);
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    auto taken = [&] { return exited() || (unreadInput() == 0 && blockedIn() == SYS_poll); };
    while (!taken() && Clock::now() < until) drain(5);
    drain(5);
    return taken();
}

int PtyRun::terminalFlags() const {
    return ::fcntl(slave_, F_GETFL);
}

std::string PtyRun::terminalName() const {
    char name[256];
    return ::ttyname_r(slave_, name, sizeof name) == 0 ? name : "";
}

termios PtyRun::termiosNow() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

void PtyRun::startChild(int report) {
    ::close(master_);
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // the crash tests leave no core files
    if (::login_tty(slave_) != 0) ::_exit(127);
    if (options_.preload) {
        ::setenv("LD_PRELOAD", options_.preload, 1);
        // A sanitizer's runtime must otherwise come first.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    const char* program = options_.program ? options_.program : kProgram;
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& word : options_.arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (options_.spawn == Spawn::Direct) {
        ::execv(program, argv.data());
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
        ::execv(program, argv.data());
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

bool PtyRun::readOnce(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!typing_) sendDueReplies();
        auto wait = until - Clock::now();
        // Wakes early for the next answer due, so a long wait for output does not delay it.
        if (!heldReplies_.empty() && !typing_)
            wait = std::min(wait, heldReplies_.front().first - Clock::now());
        const auto ms = std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        pollfd in{master_, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(ms));
        if (ready > 0 && (in.revents & POLLIN)) break;
        // A hangup with nothing left to read, or a failed poll, ends the call; an interrupted poll
        // only goes round again.
        if (ready > 0 || (ready < 0 && errno != EINTR)) return false;
        if (Clock::now() >= until) {
            if (!typing_) sendDueReplies();
            return false;
        }
    }
    char buffer[65536];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    output_.append(bytes);
    if (options_.kitty) {  // answer the query before the device attributes that fence it
        // Searches all the output kept so far, not just this read, so a query split across two
        // reads is found. Moving the start past each match answers it once.
        for (auto at = output_.find("\x1b[?u", queryScan_); at != std::string::npos;
             at = output_.find("\x1b[?u", queryScan_)) {
            answer("\x1b[?0u");
            queryScan_ = at + 1;
        }
    }
    vt_.feed(bytes);
    // Taken even when scripted answers are in use, where they are dropped in favour of the script.
    std::string replies = vt_.takeReplies();
    if (options_.answers) {
        if (!fenceSeen_ && output_.find("\x1b[c", fenceScan_) != std::string::npos) {
            fenceSeen_ = true;
            // Only the first query starts the script. With afterMs 50 and gapMs 10, three pieces
            // fall due after 50, 60 and 70 ms.
            auto at = Clock::now() + std::chrono::milliseconds(options_.answers->afterMs);
            for (const std::string& piece : options_.answers->pieces) {
                heldReplies_.emplace_back(at, piece);
                at += std::chrono::milliseconds(options_.answers->gapMs);
            }
            if (!typing_) sendDueReplies();
        }
        // The query is three bytes long, so the next search starts two bytes back: "\x1b[" at the
        // end of one read and "c" in the next still match.
        fenceScan_ = output_.size() >= 2 ? output_.size() - 2 : 0;  // a query split across reads
    } else if (!replies.empty()) {
        answer(std::move(replies));
    }
    return true;
}

bool exitedWith(const std::optional<int>& status, int code) {
    // A program killed by a signal does not count as exited, whatever the code.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

::testing::AssertionResult endedBySignal(const std::optional<int>& status, int signal) {
    if (!status) return ::testing::AssertionFailure() << "still running";
    if (WIFSIGNALED(*status) && WTERMSIG(*status) == signal) return ::testing::AssertionSuccess();
    if (WIFEXITED(*status))
        return ::testing::AssertionFailure() << "exited with status " << WEXITSTATUS(*status);
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(*status);
}

void expectModesLeft(const std::string& output) {
    // Looks from the last switch to the alternate screen, so codes written before it cannot
    // satisfy the checks. The assertion also guards substr, which throws on npos.
    auto entered = output.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    std::string after = output.substr(entered);
    EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(after.find("\x1b[0m"), std::string::npos);
}

void leaveAndCheckRestored(PtyRun& run) {
    run.send("`");
    // Comes before the other checks because it also reads the program's last bytes into the
    // output, where the closing codes are.
    EXPECT_TRUE(exitedWith(run.waitExit(), 0));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
}

}  // namespace zelva
