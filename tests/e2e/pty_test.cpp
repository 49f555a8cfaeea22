// The real program on a pseudo-terminal, with the test playing the terminal:
// its output goes into libvterm, which also answers its queries. Checks that
// the terminal comes back as it was after every way a run can end.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/programs.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva {
namespace {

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
    EXPECT_EQ(stderrText.find('\n'), stderrText.size() - 1) << stderrText;
}

TEST(Pty, NormalEndLeavesThePictureAndTheTerminalAsFound) {
    PtyRun run({});
    run.settle();
    ASSERT_NE(run.output().find("\x1b[?1049h"), std::string::npos) << "the title was not drawn";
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
    EXPECT_EQ(run.output().find("\x1b[>1u"), std::string::npos) << "kitty mode pushed unasked";
    EXPECT_EQ(run.output().find("\x1b[<u"), std::string::npos);

    // The closing picture, as the alternate screen showed it, is written
    // once more on the normal screen, with the cursor on row 22.
    const std::string& out = run.output();
    auto left = out.rfind("\x1b[?1049l");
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
    EXPECT_LT(popped, run.output().rfind("\x1b[?1049l"));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
}

TEST(Pty, SigtermRestoresTheTerminalAndEndsWith143) {
    PtyRun run({});
    run.settle();
    ::kill(run.job(), SIGTERM);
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
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << std::hex << *status;
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS),
                         [](const ::testing::TestParamInfo<int>& info) {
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
    PtyRun run({.spawn = Spawn::JobControl});
    run.settle();
    auto screen = run.vt().lines();
    termios raw = run.termiosNow();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));

    std::size_t mark = run.output().size();
    ::kill(run.job(), SIGTSTP);
    auto until = Clock::now() + std::chrono::seconds(3);
    while (!run.stopped() && Clock::now() < until) run.drain(20);
    ASSERT_TRUE(run.stopped());
    ASSERT_TRUE(run.waitForOutput("\x1b[?1049l", mark));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    EXPECT_NE(run.output().find("\x1b[?1049l", mark), std::string::npos);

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
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(now[static_cast<std::size_t>(row)], title[static_cast<std::size_t>(row)]);
    for (int row = 25; row < 30; ++row) EXPECT_EQ(now[static_cast<std::size_t>(row)], U"");
}

}  // namespace
}  // namespace zelva
