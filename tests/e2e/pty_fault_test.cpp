// The real program on a pseudo-terminal under faults that hit it while it
// draws: resize storms, a window too small from the start, the terminal
// closed, SIGTERM, a stop and a continue. Its output goes into libvterm;
// whenever the run goes on, the screen must come back whole, equal to the
// console model's grid for the same keys, the program must not spin while
// it waits, and the terminal's modes must be the ones it found.

#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/support/model_reading.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

// Every page turn typed at once and nothing read: about 45 KB of frames,
// more than a pseudo-terminal holds (about 20 KB here), so the program is
// stuck in the middle of a frame.
constexpr int kPageTurns = 53;

TEST(PtyFaults, ResizeStormWhileDrawingEndsOnTheWholePage) {
    const ScreenGrid page = modelPage(1 + kPageTurns);
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));

    run.send(keysToPage(1 + kPageTurns));
    ASSERT_TRUE(run.waitBlockedInWrite()) << "the program never filled the terminal";
    // Too small and back, many times, with and without a new size; now and
    // then a little output is read, so the storm meets the program both
    // blocked in a frame and between frames.
    std::mt19937 random(3);
    for (int storm = 0; storm < 60; ++storm) {
        run.resize(10, 40);
        if (random() % 2) ::kill(run.job(), SIGWINCH);
        run.resize(25, 80);
        if (random() % 3 == 0) ::kill(run.job(), SIGWINCH);
        if (random() % 4 == 0) run.drain(1);
    }
    ASSERT_TRUE(run.waitShows(page));
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    EXPECT_TRUE(run.vt().shows(page)) << "something was drawn after the screen settled";
    leaveAndCheckRestored(run);
}

// One column short, one row short, far too small: a notice on the top line,
// the rest blank, until the window is large enough.
class TooSmallAtStart : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TooSmallAtStart, NoticeAnswersKeysThenGrowsBackToTheWholeGrid) {
    const auto [rows, columns] = GetParam();
    PtyRun run({.rows = rows, .columns = columns});
    auto until = Clock::now() + std::chrono::seconds(10);
    while (run.vt().text(0).find(U"80x25") == std::u32string::npos && Clock::now() < until) run.drain(20);
    // One line that fits the window and names both sizes, however narrow.
    const std::u32string notice = run.vt().text(0);
    const std::string has = std::to_string(columns) + "x" + std::to_string(rows);
    const std::size_t needed = notice.find(U"80x25");
    ASSERT_NE(needed, std::u32string::npos) << "no notice";
    EXPECT_NE(notice.find(std::u32string(has.begin(), has.end()), needed + 5), std::u32string::npos)
        << "the window's own size is missing";
    EXPECT_LE(notice.size(), static_cast<std::size_t>(columns));
    for (int row = 1; row < rows; ++row) EXPECT_EQ(run.vt().text(row), U"") << "row " << row;

    // The keys are read while the notice is up: the title ends unseen and
    // two pages turn.
    run.send(keysToPage(3));
    until = Clock::now() + std::chrono::seconds(5);
    while (!(run.unreadInput() == 0 && run.blockedIn() != -1 && run.blockedIn() != SYS_write) &&
           Clock::now() < until)
        run.drain(10);
    ASSERT_EQ(run.unreadInput(), 0) << "the keys were not read";
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    EXPECT_EQ(run.vt().text(0), notice);
    for (int row = 1; row < rows; ++row) EXPECT_EQ(run.vt().text(row), U"") << "row " << row;

    const std::size_t mark = run.output().size();
    run.resize(25, 80);
    ASSERT_TRUE(run.waitShows(modelPage(3)));
    EXPECT_NE(run.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmallAtStart,
                         ::testing::Values(std::pair{25, 79}, std::pair{24, 80}, std::pair{10, 40}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.second) + "x" +
                                    std::to_string(info.param.first);
                         });

// The terminal goes away while the program is stuck in a frame: the write
// fails or the hangup signal comes, either way it ends with status 1, soon
// and without spinning.
class ClosedWhileDrawing : public ::testing::TestWithParam<Spawn> {};

TEST_P(ClosedWhileDrawing, EndsWithStatusOneAtOnce) {
    PtyRun run({.spawn = GetParam()});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(1 + kPageTurns));
    ASSERT_TRUE(run.waitBlockedInWrite());
    run.closeMaster();
    const auto start = Clock::now();
    auto status = run.waitExit(3000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(exitedWith(status, 1)) << (status ? *status : -1);
    const double cpu = static_cast<double>(run.usage().ru_utime.tv_sec + run.usage().ru_stime.tv_sec) +
                       static_cast<double>(run.usage().ru_utime.tv_usec + run.usage().ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ClosedWhileDrawing, ::testing::Values(Spawn::Direct, Spawn::JobControl),
                         [](const ::testing::TestParamInfo<Spawn>& info) {
                             return std::string(info.param == Spawn::Direct ? "SessionLeader" : "ShellJob");
                         });

TEST(PtyFaults, SigtermWhileDrawingHandsTheTerminalBack) {
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(1 + kPageTurns));
    ASSERT_TRUE(run.waitBlockedInWrite());
    ::kill(run.job(), SIGTERM);
    ASSERT_TRUE(exitedWith(run.waitExit(), 128 + SIGTERM));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
    // The bytes that leave were not swallowed by the frame they cut: the
    // emulator is back on the normal screen, blank as it was.
    for (int row = 0; row < kRows; ++row) EXPECT_EQ(run.vt().text(row), U"") << "row " << row;
}

TEST(PtyFaults, StopWhileDrawingThenContinueBringsTheWholePageBack) {
    const ScreenGrid page = modelPage(1 + kPageTurns);
    PtyRun run({.spawn = Spawn::JobControl});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    const termios raw = run.termiosNow();
    ASSERT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));

    run.send(keysToPage(1 + kPageTurns));
    ASSERT_TRUE(run.waitBlockedInWrite());
    std::size_t mark = run.output().size();
    ::kill(run.job(), SIGTSTP);
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!run.stopped() && Clock::now() < until) run.drain(20);
    ASSERT_TRUE(run.stopped());
    run.drain(100);
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore())) << "stopped in raw mode";
    EXPECT_NE(run.output().find("\x1b[?1049l", mark), std::string::npos) << "stopped on the alternate screen";
    for (int row = 0; row < kRows; ++row)
        EXPECT_EQ(run.vt().text(row), U"") << "the normal screen, row " << row;

    mark = run.output().size();
    ::kill(run.job(), SIGCONT);
    ASSERT_TRUE(run.waitShows(page));
    EXPECT_TRUE(sameTermios(run.termiosNow(), raw));
    EXPECT_NE(run.output().find("\x1b[?1049h", mark), std::string::npos);
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    EXPECT_TRUE(run.vt().shows(page)) << "something was drawn after the screen settled";

    // It reads on as before: to the final page.
    run.send("\r");
    ASSERT_TRUE(run.waitShows(modelPage(2 + kPageTurns)));
    leaveAndCheckRestored(run);
}

}  // namespace
}  // namespace zelva::e2e
