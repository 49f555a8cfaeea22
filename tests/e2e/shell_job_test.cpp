// The program as a job of a real interactive bash on a pseudo-terminal:
// stopped and ended with the shell's own job control, started in the
// background and brought to the foreground and back, and ended with a
// command line typed ahead, which the shell must never run. Through it all
// the terminal is in the modes the shell keeps while it reads a command.

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/support/model_reading.hpp"
#include "tests/support/proc_reader.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

constexpr std::string_view kPrompt = "[ready]$ ";

// No start-up files, no history: the shell as Debian builds it, and nothing
// else. The prompt is one the program never draws.
Options shellOptions() {
    return {.program = "/usr/bin/env",
            .arguments = {"PS1=[ready]$ ", "TERM=xterm", "INPUTRC=/dev/null", "HISTFILE=/dev/null", "bash",
                          "--norc", "--noprofile", "-i"}};
}

// The program, once the shell has started it.
pid_t readerOf(pid_t shell, int maxMs = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    while (Clock::now() < until) {
        if (DIR* proc = ::opendir("/proc")) {
            pid_t found = -1;
            while (dirent* entry = ::readdir(proc)) {
                const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
                if (pid > 0 && proc::stat(pid).parent == shell && proc::command(pid) == "zelva03") {
                    found = pid;
                }
            }
            ::closedir(proc);
            if (found > 0) return found;
        }
        ::usleep(5000);
    }
    return -1;
}

bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0;
}

bool stoppedNow(pid_t pid) {
    return proc::stat(pid).state == 'T';
}

// The screen's text, for a failure: what the shell said.
std::string screenText(PtyRun& shell) {
    std::string text;
    for (const std::u32string& line : shell.vt().lines()) {
        if (line.empty()) continue;
        for (char32_t c : line) text += c < 0x80 ? static_cast<char>(c) : '?';
        text += '\n';
    }
    return text;
}

// Waits without reading the program's output.
template <typename Condition>
bool waitUnread(Condition condition, int maxMs = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!condition() && Clock::now() < until) ::usleep(2000);
    return condition();
}

template <typename Condition>
bool waitFor(PtyRun& shell, Condition condition, int maxMs = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!condition() && Clock::now() < until) shell.drain(10);
    return condition();
}

// Waits for the prompt after `from`, and for the shell to be reading.
bool waitPrompt(PtyRun& shell, std::size_t from) {
    if (!shell.waitForOutput(kPrompt, from)) return false;
    shell.drain(100);
    return true;
}

// The reader started as a foreground job, past its title.
class ShellJob : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(waitPrompt(shell_, 0)) << "no prompt";
        atPrompt_ = shell_.termiosNow();
    }

    // The terminal as the shell has it while it reads a command.
    ::testing::AssertionResult asTheShellHasIt() {
        if (sameTermios(shell_.termiosNow(), atPrompt_)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the terminal's modes are not the shell's";
    }

    void startReader(const std::string& after = "") {
        const std::size_t mark = shell_.output().size();
        shell_.send(std::string(kProgram) + after + "\r");
        reader_ = readerOf(shell_.job());
        ASSERT_GT(reader_, 0) << "the shell did not start the program";
        mark_ = mark;
    }

    PtyRun shell_{shellOptions()};
    termios atPrompt_{};
    pid_t reader_ = -1;
    std::size_t mark_ = 0;
};

TEST_F(ShellJob, StoppedThenKilledByTheShellEndsWith143) {
    ASSERT_NO_FATAL_FAILURE(startReader());
    ASSERT_TRUE(shell_.waitShows(modelTitle()));

    std::size_t mark = shell_.output().size();
    ::kill(reader_, SIGTSTP);
    ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); })) << "the stop did not stop it";
    ASSERT_TRUE(waitPrompt(shell_, mark)) << "the shell did not take the terminal back";
    EXPECT_TRUE(asTheShellHasIt());

    // The shell's kill of a stopped job: SIGTERM, then SIGCONT. The shell
    // tells the job's end at the next prompt.
    shell_.send("kill %1\r");
    ASSERT_TRUE(waitFor(
        shell_, [&] { return gone(reader_); }, 3000))
        << "not ended by the shell's kill; stopped: " << stoppedNow(reader_) << "\n"
        << screenText(shell_);
    mark = shell_.output().size();
    shell_.send("\r");
    ASSERT_TRUE(waitPrompt(shell_, mark));
    EXPECT_NE(shell_.output().find("Exit 143", mark), std::string::npos) << screenText(shell_);
    EXPECT_TRUE(asTheShellHasIt());
}

TEST_F(ShellJob, StartedInTheBackgroundThenFgBgAndFgAgain) {
    ASSERT_NO_FATAL_FAILURE(startReader(" &"));
    // It needs the terminal: the kernel stops it until the shell's fg.
    ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); })) << "ran on in the background";
    ASSERT_TRUE(waitPrompt(shell_, mark_));
    EXPECT_TRUE(asTheShellHasIt());

    shell_.send("fg\r");
    ASSERT_TRUE(shell_.waitShows(modelTitle())) << "fg did not bring the title";
    shell_.send(keysToPage(2));
    ASSERT_TRUE(shell_.waitShows(modelPage(2)));

    std::size_t mark = shell_.output().size();
    ::kill(reader_, SIGTSTP);
    ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); }));
    ASSERT_TRUE(waitPrompt(shell_, mark));
    EXPECT_TRUE(asTheShellHasIt());

    // Continued in the background it leaves the terminal to the shell: no
    // modes, no drawing, and no CPU while it waits. Then the shell's fg of
    // the running job, which sends no signal, brings it back. (One line,
    // typed while it is stopped: typed after the bg it could read it, be
    // stopped by the terminal and get a SIGCONT with the fg after all.)
    mark = shell_.output().size();
    shell_.send("bg; sleep 1.5; fg\r");
    ASSERT_TRUE(waitFor(
        shell_, [&] { return proc::stat(reader_).state == 'S'; }, 1000))
        << "not waiting in the background: state " << proc::stat(reader_).state;
    shell_.drain(200);
    EXPECT_FALSE(stoppedNow(reader_)) << "stopped by the terminal in the background";
    EXPECT_TRUE(shell_.termiosNow().c_lflag & ICANON) << "took the terminal's modes in the background";
    const long before = proc::stat(reader_).cpuTicks;
    shell_.drain(600);
    EXPECT_LE(proc::stat(reader_).cpuTicks - before, kIdleTicks);
    EXPECT_EQ(shell_.output().find("\x1b[?1049h", mark), std::string::npos) << "drew in the background";

    ASSERT_TRUE(shell_.waitShows(modelPage(2)))
        << "fg did not bring the page back; state " << proc::stat(reader_).state << ", in system call "
        << proc::blockedIn(reader_) << ", raw " << !(shell_.termiosNow().c_lflag & ICANON) << "\n"
        << screenText(shell_);
    EXPECT_NE(shell_.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
    shell_.send("\r");
    ASSERT_TRUE(shell_.waitShows(modelPage(3)));
    mark = shell_.output().size();
    shell_.send("`");
    ASSERT_TRUE(waitPrompt(shell_, mark));
    EXPECT_TRUE(gone(reader_));
    mark = shell_.output().size();
    shell_.send("echo status=$?\r");
    ASSERT_TRUE(shell_.waitForOutput("status=0", mark, 3000)) << screenText(shell_);
    ASSERT_TRUE(waitPrompt(shell_, shell_.output().find("status=0", mark)));
    EXPECT_TRUE(asTheShellHasIt());
}

// A way out: the leave key (signal 0), or a signal.
struct WayOut {
    const char* name;
    int signal;
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

class ShellJobTypedAhead : public ShellJob, public ::testing::WithParamInterface<WayOut> {};

// A command line typed while the program is stuck drawing, then the run
// ends: the shell must not run it.
TEST_P(ShellJobTypedAhead, IsNeverRunByTheShell) {
    ASSERT_NO_FATAL_FAILURE(startReader());
    ASSERT_TRUE(shell_.waitShows(modelTitle()));
    shell_.send(keysToPage(1 + kPageTurns) + (GetParam().signal == 0 ? "`" : ""));
    ASSERT_TRUE(waitUnread([&] { return proc::blockedIn(reader_) == SYS_write; }))
        << "the program never filled the terminal";
    shell_.send("echo LEAK$((6*7))\r");
    if (GetParam().signal != 0) ::kill(reader_, GetParam().signal);

    ASSERT_TRUE(waitFor(
        shell_, [&] { return gone(reader_); }, 5000))
        << "the run did not end";
    ASSERT_TRUE(waitPrompt(shell_, mark_));
    const std::size_t mark = shell_.output().size();
    shell_.send("echo DONE$((6*7))\r");
    ASSERT_TRUE(shell_.waitForOutput("DONE42", mark));
    ASSERT_TRUE(waitPrompt(shell_, shell_.output().find("DONE42", mark)));
    EXPECT_EQ(shell_.output().find("LEAK42", mark_), std::string::npos) << "the shell ran the typed line";
    EXPECT_TRUE(asTheShellHasIt());
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellJobTypedAhead,
                         ::testing::Values(WayOut{"LeaveKey", 0}, WayOut{"Sigterm", SIGTERM},
                                           WayOut{"Sighup", SIGHUP}, WayOut{"Sigint", SIGINT},
                                           WayOut{"Sigquit", SIGQUIT}, WayOut{"Sigsegv", SIGSEGV}),
                         [](const ::testing::TestParamInfo<WayOut>& test) { return test.param.name; });

}  // namespace
}  // namespace zelva::e2e
