// A terminal the reader cannot open again, and one that is not its
// controlling terminal: what su gives it (another user's terminal, in a
// session of its own), and setsid. With the terminal's description shared
// with the shell, the reader never makes it non-blocking, whatever happens
// to the run: every other job writing to the terminal would get EAGAIN, and
// the shell would keep it so. Outside the controlling terminal there is no
// job control to obey: the reader draws, reads and leaves as anywhere else.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/emulator.hpp"
#include "tests/support/model_reading.hpp"
#include "tests/support/proc_reader.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

// The shared description, as the test holds it, and the reader's standard
// output while it runs: blocking, both.
::testing::AssertionResult blocking(const PtyRun& run, pid_t reader, const char* when) {
    const int shared = run.terminalFlags();
    if (shared < 0) return ::testing::AssertionFailure() << "no flags " << when;
    if (shared & O_NONBLOCK)
        return ::testing::AssertionFailure() << "the shared description non-blocking " << when;
    const int its = proc::fileFlags(reader, STDOUT_FILENO);
    if (its >= 0 && (its & O_NONBLOCK)) {
        return ::testing::AssertionFailure() << "its standard output non-blocking " << when;
    }
    return ::testing::AssertionSuccess();
}

// How many of its descriptors are the terminal: its standard input, output
// and error only, where it could not open the terminal again.
int terminalDescriptors(const PtyRun& run, pid_t reader) {
    int count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(reader) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == run.terminalName()) ++count;
    }
    return count;
}

template <typename Condition>
bool waitFor(PtyRun& run, Condition condition, int maxMs = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!condition() && Clock::now() < until) run.drain(10);
    return condition();
}

// How the run ends: the leave key, or killed with no chance to restore
// anything.
struct Ending {
    const char* name;
    int signal;  // 0: the leave key
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class TerminalNotOpenedAgain : public ::testing::TestWithParam<Ending> {};

// The reopen refused: the reader writes through the shell's description,
// reads, is stuck in a frame nobody reads, stopped there (the stop still
// cuts the frame and hands the terminal back), continued, stopped by
// SIGSTOP, which no handler sees, continued again, and ends; through it all
// the description stays blocking.
TEST_P(TerminalNotOpenedAgain, TheSharedDescriptionStaysBlockingThroughout) {
    PtyRun run({.spawn = Spawn::JobControl, .preload = kRefuseReopenLibrary});
    const pid_t reader = run.job();
    ASSERT_TRUE(run.waitShows(modelTitle()));
    ASSERT_EQ(terminalDescriptors(run, reader), 3) << "the terminal was opened again";
    EXPECT_TRUE(blocking(run, reader, "on the title"));

    const int stuckPage = 1 + kPageTurns;
    run.send(keysToPage(stuckPage));
    ASSERT_TRUE(run.waitStuckInAFrame()) << "the program never filled the terminal";
    EXPECT_TRUE(blocking(run, reader, "stuck in a frame"));
    // Waiting for the terminal to take more, not blocked in a write, where
    // nothing but the terminal's reading could end the wait.
    EXPECT_EQ(run.blockedIn(), SYS_poll);

    std::size_t mark = run.output().size();
    ::kill(reader, SIGTSTP);
    ASSERT_TRUE(waitFor(run, [&] { return run.stopped(); })) << "the stop did not stop it";
    ASSERT_TRUE(run.waitForOutput("\x1b[?1049l", mark)) << "stopped on the alternate screen";
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore())) << "stopped in raw mode";
    EXPECT_TRUE(blocking(run, reader, "stopped"));
    ::kill(reader, SIGCONT);
    ASSERT_TRUE(run.waitShows(modelPage(stuckPage)));
    EXPECT_TRUE(blocking(run, reader, "continued"));

    ::kill(reader, SIGSTOP);
    ASSERT_TRUE(waitFor(run, [&] { return run.stopped(); }));
    EXPECT_TRUE(blocking(run, reader, "after SIGSTOP"));
    run.actAsTheShell("$ ");
    ::kill(reader, SIGCONT);
    ASSERT_TRUE(run.waitShows(modelPage(stuckPage)));

    run.send("\r");
    ASSERT_TRUE(run.waitShows(modelPage(stuckPage + 1)));
    if (GetParam().signal == 0) {
        leaveAndCheckRestored(run);
    } else {
        ::kill(reader, GetParam().signal);
        EXPECT_TRUE(endedBySignal(run.waitExit(), GetParam().signal));
    }
    EXPECT_TRUE(blocking(run, reader, "after the end"));
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalNotOpenedAgain,
                         ::testing::Values(Ending{"LeaveKey", 0}, Ending{"Sigkill", SIGKILL}),
                         [](const ::testing::TestParamInfo<Ending>& test) { return test.param.name; });

// setsid, or su (a session of its own, and the reopen refused): the title,
// pages, keys, and the end with status 0. The suspend key is a key like any
// other there (nothing would continue a stopped reader), which a page
// ignores.
class NotTheControllingTerminal : public ::testing::TestWithParam<bool> {};

TEST_P(NotTheControllingTerminal, ReadsThroughAndLeavesWithStatusZero) {
    const bool refused = GetParam();
    PtyRun run({.program = kSetsidProgram,
                .arguments = {"--wait", kProgram},
                .preload = refused ? kRefuseReopenLibrary : nullptr});
    pid_t reader = -1;
    ASSERT_TRUE(waitFor(run, [&] {
        const std::vector<pid_t> children = proc::children(run.job());
        reader = children.empty() ? -1 : children.front();
        return reader > 0 && proc::command(reader) == "zelva03";
    })) << "setsid did not start the reader";
    ASSERT_TRUE(run.waitShows(modelTitle(), ColourForm::Palette256, 3000)) << "no title";
    run.send(keysToPage(3));
    ASSERT_TRUE(run.waitShows(modelPage(3)));
    if (refused) {
        ASSERT_EQ(terminalDescriptors(run, reader), 3) << "the terminal was opened again";
        EXPECT_TRUE(blocking(run, reader, "on a page"));
    } else {
        EXPECT_EQ(terminalDescriptors(run, reader), 5) << "the terminal not opened again, where it can be";
    }

    const std::size_t mark = run.output().size();
    run.send("\x1a\r");
    ASSERT_TRUE(run.waitShows(modelPage(4)));
    EXPECT_EQ(run.output().find("\x1b[?1049l", mark), std::string::npos) << "the suspend key left the screen";
    EXPECT_NE(proc::stat(reader).state, 'T');
    leaveAndCheckRestored(run);
    if (refused) {
        EXPECT_TRUE(blocking(run, reader, "after the end"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, NotTheControllingTerminal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& test) {
                             return std::string(test.param ? "AsUnderSu" : "Setsid");
                         });

// Standard output on another terminal than standard input, the
// controlling one (zelva03 > /dev/pts/N): the frames go to the terminal
// standard output names, opened again where it can be and through standard
// output itself where it cannot, never to standard input's through
// /dev/tty, which names the controlling terminal; keys come from standard
// input's terminal, which is handed back as found.
struct Reopening {
    const char* name;
    bool refused;              // no terminal opens again
    const char* allowed = "";  // but this path does
};

void PrintTo(const Reopening& reopening, std::ostream* out) {
    *out << reopening.name;
}

class OutputOnAnotherTerminal : public ::testing::TestWithParam<Reopening> {};

TEST_P(OutputOnAnotherTerminal, TheFramesGoThereAndTheKeysComeFromStandardInput) {
    const Reopening& reopening = GetParam();
    int master = -1;
    int slave = -1;
    winsize size{static_cast<unsigned short>(kRows), static_cast<unsigned short>(kColumns), 0, 0};
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);  // it shows the bytes as written
    ::tcsetattr(slave, TCSANOW, &raw);
    PtyRun run({.program = "/bin/sh",
                .arguments = {"-c", "export REFUSE_REOPEN_BUT=\"$1\"; exec \"$0\" >&" + std::to_string(slave),
                              kProgram, reopening.allowed},
                .preload = reopening.refused ? kRefuseReopenLibrary : nullptr});
    ::close(slave);
    Emulator other(kRows, kColumns);
    std::string written;
    auto pump = [&](auto condition, int maxMs = 10000) {
        const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
        while (!condition() && Clock::now() < until) {
            run.drain(2);
            pollfd out{master, POLLIN, 0};
            char bytes[65536];
            while (::poll(&out, 1, 2) > 0 && (out.revents & POLLIN)) {
                const ssize_t n = ::read(master, bytes, sizeof bytes);
                if (n <= 0) break;
                written.append(bytes, static_cast<std::size_t>(n));
                other.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
            }
        }
        return condition();
    };

    // It asks the other terminal what it is, and gets no answer: nothing
    // reads that terminal's keys.
    EXPECT_TRUE(pump([&] { return bool(other.shows(modelTitle(), ColourForm::Palette256)); }))
        << "no title on standard output's terminal";
    run.send("x");
    EXPECT_TRUE(pump([&] { return bool(other.shows(modelPage(1))); })) << "the key did not turn the page";
    run.send("`");
    EXPECT_TRUE(pump([&] { return run.exited().has_value(); }));
    EXPECT_TRUE(exitedWith(run.waitExit(), 0));
    pump([] { return false; }, 100);  // what is left
    EXPECT_EQ(run.output(), "") << "wrote on standard input's terminal";
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(written);
    ::close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Reopenings, OutputOnAnotherTerminal,
    ::testing::Values(Reopening{"OpenedAgain", false}, Reopening{"NotOpenedAgain", true},
                      Reopening{"NotOpenedAgainButTheControllingTerminalIs", true, "/dev/tty"}),
    [](const ::testing::TestParamInfo<Reopening>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zelva::e2e
