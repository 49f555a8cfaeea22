// The real program on a pseudo-terminal, with the test playing the terminal:
// its output goes into libvterm, which also answers its queries. Every way a
// run can end must hand the terminal back as it was found; the faults that
// hit it while it waits or while it draws (signals, the terminal closed, a
// stop and a continue, resizes, a window too small) must not leave it
// spinning, and whenever the run goes on the screen must come back whole,
// equal to the console model's grid for the same keys.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/model_reading.hpp"
#include "tests/support/proc_reader.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

// When a fault hits: while the program waits for a key on the title, or
// while it is stuck writing a frame nobody reads.
enum class Moment { WaitingOnTheTitle, StuckInAFrame };
void PrintTo(Moment moment, std::ostream* out) {
    *out << (moment == Moment::WaitingOnTheTitle ? "waiting on the title" : "stuck in a frame");
}
std::string momentName(Moment moment) {
    return moment == Moment::WaitingOnTheTitle ? "WaitingOnTheTitle" : "StuckInAFrame";
}
const auto kMoments = ::testing::Values(Moment::WaitingOnTheTitle, Moment::StuckInAFrame);

void reach(PtyRun& run, Moment moment) {
    ASSERT_TRUE(run.waitShows(modelTitle()));
    if (moment == Moment::WaitingOnTheTitle) {
        ASSERT_TRUE(run.waitInputTaken()) << "the start-up answers not read";
    } else {
        run.send(keysToPage(1 + kPageTurns));
        ASSERT_TRUE(run.waitStuckInAFrame()) << "the program never filled the terminal";
    }
}

/*** How a run ends ***/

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
    ASSERT_TRUE(run.waitShows(modelTitle()));
    ASSERT_NE(run.output().find("\x1b[?1049h"), std::string::npos) << "not on the alternate screen";
    EXPECT_LE(run.idleTicks(), kIdleTicks);  // waiting for a key must cost no CPU

    run.send("x");  // ends the title wait
    ASSERT_TRUE(run.waitShows(modelPage(1)));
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
    ASSERT_TRUE(run.waitShows(modelTitle()));
    auto pushed = run.output().find("\x1b[>1u");
    run.send("\x1b[27u");  // Esc as the protocol sends it: a key like any other
    EXPECT_TRUE(run.waitShows(modelPage(1))) << "the title did not take Esc";
    run.send("`");
    ASSERT_TRUE(exitedWith(run.waitExit(), 0));
    auto popped = run.output().find("\x1b[<u", pushed);
    ASSERT_NE(popped, std::string::npos);
    EXPECT_LT(popped, run.output().rfind("\x1b[?1049l"));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
}

class Sigterm : public ::testing::TestWithParam<Moment> {};

TEST_P(Sigterm, HandsTheTerminalBackAndEndsByTheSignal) {
    PtyRun run({});
    ASSERT_NO_FATAL_FAILURE(reach(run, GetParam()));
    ::kill(run.job(), SIGTERM);
    ASSERT_TRUE(endedBySignal(run.waitExit(), SIGTERM));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
    // The bytes that leave were not swallowed by a frame they cut: the
    // emulator is back on the normal screen, blank as it was.
    for (int row = 0; row < kRows; ++row) EXPECT_EQ(run.vt().text(row), U"") << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Moments, Sigterm, kMoments,
                         [](const ::testing::TestParamInfo<Moment>& test) { return momentName(test.param); });

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, RestoresTheTerminalThenDiesByTheSignal) {
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    ::kill(run.job(), GetParam());
    EXPECT_TRUE(endedBySignal(run.waitExit(), GetParam()));
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    expectModesLeft(run.output());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS),
                         [](const ::testing::TestParamInfo<int>& test) {
                             return std::string(sigabbrev_np(test.param));
                         });

// The terminal goes away: as a SIGHUP from the kernel where the program
// leads the session, as a bare hangup on its input (or a failed write)
// where a shell does. Either way the run ends with status 1, soon and
// without spinning.
class Hangup : public ::testing::TestWithParam<std::tuple<Spawn, Moment>> {};

TEST_P(Hangup, EndsTheRunWithStatusOnePromptlyAndWithoutSpinning) {
    const auto [spawn, moment] = GetParam();
    PtyRun run({.spawn = spawn});
    ASSERT_NO_FATAL_FAILURE(reach(run, moment));
    run.closeMaster();
    const auto start = Clock::now();
    auto status = run.waitExit(3000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(exitedWith(status, 1)) << (status ? *status : -1);
    const double cpu = static_cast<double>(run.usage().ru_utime.tv_sec + run.usage().ru_stime.tv_sec) +
                       static_cast<double>(run.usage().ru_utime.tv_usec + run.usage().ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.5);
}

// Outside the macro: the comma in its parameter type would split the
// macro's arguments.
std::string hangupName(const ::testing::TestParamInfo<std::tuple<Spawn, Moment>>& test) {
    return std::string(std::get<Spawn>(test.param) == Spawn::Direct ? "SessionLeader" : "ShellJob") +
           momentName(std::get<Moment>(test.param));
}
INSTANTIATE_TEST_SUITE_P(Sessions, Hangup,
                         ::testing::Combine(::testing::Values(Spawn::Direct, Spawn::JobControl), kMoments),
                         hangupName);

/*** Stopped and continued ***/

// A stop hands the terminal back as it was found; the continue takes it
// again and brings the whole screen back, and the reading goes on.
class StopAndContinue : public ::testing::TestWithParam<Moment> {};

TEST_P(StopAndContinue, GiveTheTerminalBackThenTakeItAndTheWholeScreenAgain) {
    const bool waiting = GetParam() == Moment::WaitingOnTheTitle;
    const ScreenGrid screen = waiting ? modelTitle() : modelPage(1 + kPageTurns);
    const ScreenGrid next = waiting ? modelPage(1) : modelPage(2 + kPageTurns);
    PtyRun run({.spawn = Spawn::JobControl});
    ASSERT_NO_FATAL_FAILURE(reach(run, GetParam()));
    const termios raw = run.termiosNow();
    ASSERT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));

    std::size_t mark = run.output().size();
    ::kill(run.job(), SIGTSTP);
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!run.stopped() && Clock::now() < until) run.drain(20);
    ASSERT_TRUE(run.stopped());
    ASSERT_TRUE(run.waitForOutput("\x1b[?1049l", mark)) << "stopped on the alternate screen";
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore())) << "stopped in raw mode";
    for (int row = 0; row < kRows; ++row)
        EXPECT_EQ(run.vt().text(row), U"") << "the normal screen, row " << row;

    mark = run.output().size();
    ::kill(run.job(), SIGCONT);
    ASSERT_TRUE(run.waitShows(screen));
    EXPECT_TRUE(sameTermios(run.termiosNow(), raw));
    EXPECT_NE(run.output().find("\x1b[?1049h", mark), std::string::npos);
    EXPECT_NE(run.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    EXPECT_TRUE(run.vt().shows(screen)) << "something was drawn after the screen settled";

    // It reads on as before: to the first page, or to the final page.
    run.send(waiting ? "x" : "\r");
    ASSERT_TRUE(run.waitShows(next));
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(Moments, StopAndContinue, kMoments,
                         [](const ::testing::TestParamInfo<Moment>& test) { return momentName(test.param); });

// Started with no shell between it and the terminal (by a terminal
// emulator or a pty runner, alone or under a shell without job control, as
// tmux's sh -c), the program's process group is orphaned: nothing would
// continue a stop, and the kernel discards one. So does the program: the
// suspend key is a key like any other, which a page ignores, and kill -TSTP
// changes nothing. No leave, no flicker; the page reads on.
struct Orphaned {
    const char* name;
    bool underSh;  // in the group of the sh -c that started it, else alone as the session leader
    bool byKey;    // the suspend key, else kill -TSTP
};

void PrintTo(const Orphaned& orphaned, std::ostream* out) {
    *out << orphaned.name;
}

class OrphanedGroup : public ::testing::TestWithParam<Orphaned> {};

TEST_P(OrphanedGroup, AStopChangesNothingAndThePageReadsOn) {
    const Orphaned& orphaned = GetParam();
    PtyRun run(orphaned.underSh
                   ? Options{.program = "/bin/sh", .arguments = {"-c", std::string(kProgram) + "; exit $?"}}
                   : Options{});
    pid_t reader = run.job();
    const auto until = Clock::now() + std::chrono::seconds(5);
    for (; Clock::now() < until && proc::command(reader) != "zelva03"; run.drain(5)) {
        const std::vector<pid_t> children = proc::children(run.job());
        if (orphaned.underSh && !children.empty()) reader = children.front();
    }
    ASSERT_EQ(proc::command(reader), "zelva03");
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(3));
    ASSERT_TRUE(run.waitShows(modelPage(3)));
    // Every key read, the answers too, and waiting for the next.
    for (const auto by = Clock::now() + std::chrono::seconds(5);
         Clock::now() < by && !(run.unreadInput() == 0 && proc::blockedIn(reader) == SYS_poll);)
        run.drain(5);
    ASSERT_EQ(proc::blockedIn(reader), SYS_poll);

    const std::size_t mark = run.output().size();
    if (orphaned.byKey) {
        run.send("\x1a");
    } else {
        ::kill(reader, SIGTSTP);
    }
    run.drain(100);
    EXPECT_NE(proc::stat(reader).state, 'T') << "stopped";
    EXPECT_EQ(run.output().find("\x1b[?1049", mark), std::string::npos)
        << "left or entered the screen: " << ::testing::PrintToString(run.output().substr(mark));
    EXPECT_TRUE(run.vt().alternateScreen());
    EXPECT_FALSE(run.vt().cursorVisible());
    run.send("\r");
    ASSERT_TRUE(run.waitShows(modelPage(4)));
    EXPECT_EQ(run.output().find("\x1b[2J", mark), std::string::npos) << "repainted the page whole";
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(Ways, OrphanedGroup,
                         ::testing::Values(Orphaned{"SessionLeaderSuspendKey", false, true},
                                           Orphaned{"SessionLeaderKillTstp", false, false},
                                           Orphaned{"UnderShSuspendKey", true, true},
                                           Orphaned{"UnderShKillTstp", true, false}),
                         [](const ::testing::TestParamInfo<Orphaned>& test) { return test.param.name; });

// The stop is still handing the terminal back when the SIGCONT comes: it
// is waiting for the start-up answers (held back past the stop, as by a
// slow link) before it gives the terminal back. The stop is called off, not
// made after the continue, which would leave the job stopped with nothing
// to wake it.
TEST(PtyFaults, AContinueWhileTheStopLeavesTheModesCallsItOff) {
    PtyRun run({.spawn = Spawn::JobControl, .replyDelayMs = 5000});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    const std::size_t mark = run.output().size();
    ::kill(run.job(), SIGTSTP);
    ASSERT_TRUE(run.waitForOutput("\x1b[?1049l", mark, 500)) << "the stop did not leave the screen";
    ::usleep(20'000);
    ASSERT_FALSE(run.stopped()) << "stopped before the answers' wait";
    ASSERT_EQ(run.blockedIn(), SYS_poll) << "not waiting in the middle of the stop";
    ::kill(run.job(), SIGCONT);
    ASSERT_TRUE(run.waitShows(modelTitle(), ColourForm::Palette256, 3000)) << "stopped: " << run.stopped();
    EXPECT_FALSE(run.stopped());
    EXPECT_FALSE(run.termiosNow().c_lflag & (ICANON | ECHO)) << "running in the shell's modes";
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    run.send("x");
    ASSERT_TRUE(run.waitShows(modelPage(1)));
    leaveAndCheckRestored(run);
}

// Keys arrive as a stop comes, which drops those not read yet, perhaps
// after the program was told they are there. Whatever the timing, once
// continued it must be back waiting for keys, not stuck reading keys that
// are gone (the screen would not come back until another key). A race, so
// hunted by repetition.
TEST(PtyFaults, StopsAsKeysArriveNeverLeaveItStuckInARead) {
    PtyRun run({.spawn = Spawn::JobControl});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send("x");
    ASSERT_TRUE(run.waitShows(modelPage(1)));
    auto waiting = [&] { return run.blockedIn() == SYS_poll && !(run.termiosNow().c_lflag & ICANON); };
    for (int round = 0; round < 600; ++round) {
        run.send("zzzzzzzz");  // keys that do nothing on a page
        if (round % 4 != 0) ::usleep(static_cast<useconds_t>(round % 40));
        ::kill(run.job(), SIGTSTP);
        auto until = Clock::now() + std::chrono::seconds(2);
        while (!run.stopped() && Clock::now() < until) run.drain(1);
        ASSERT_TRUE(run.stopped()) << "round " << round;
        ::kill(run.job(), SIGCONT);
        until = Clock::now() + std::chrono::seconds(2);
        while (!waiting() && Clock::now() < until) run.drain(1);
        ASSERT_TRUE(waiting()) << "round " << round << ": in system call " << run.blockedIn();
    }
    ASSERT_TRUE(run.waitShows(modelPage(1)));
    leaveAndCheckRestored(run);
}

/*** A screen lost ***/

// Ctrl-L takes the terminal back as a continue does: the whole screen,
// whatever cleared it behind the reader's back, and the modes, whatever
// reset them (a reset terminal, or dtach reattaching onto a fresh one): the
// alternate screen, the hidden cursor, pasted text marked (so a paste of
// Enter and the leave key does nothing), and the kitty keyboard flags where
// they were pushed, set again rather than pushed once more. It is still the
// key it was: ignored on a page, any key on the title.
struct LostScreen {
    const char* name;
    bool kitty;
    bool reset;              // the terminal reset (RIS), else `clear` written to it
    std::string_view clear;  // what the terminal was told behind the reader's back
    std::string_view ctrlL;  // Ctrl-L as the terminal sends it
    bool onTheTitle;
};

void PrintTo(const LostScreen& lost, std::ostream* out) {
    *out << lost.name;
}

class CtrlL : public ::testing::TestWithParam<LostScreen> {};

TEST_P(CtrlL, BringsTheWholeScreenAndTheModesBackAndStaysAKey) {
    const LostScreen& lost = GetParam();
    PtyRun run({.kitty = lost.kitty});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    if (!lost.onTheTitle) {
        run.send(keysToPage(3));
        ASSERT_TRUE(run.waitShows(modelPage(3)));
    }
    if (lost.reset) {
        run.vt().reset();
        ASSERT_FALSE(run.vt().alternateScreen());
    } else {
        run.vt().feed(lost.clear);
    }
    const ScreenGrid page = lost.onTheTitle ? modelPage(1) : modelPage(3);
    ASSERT_FALSE(run.vt().shows(lost.onTheTitle ? modelTitle() : page));
    const std::size_t mark = run.output().size();
    run.send(lost.ctrlL);
    ASSERT_TRUE(run.waitShows(page));
    EXPECT_NE(run.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
    EXPECT_TRUE(run.vt().alternateScreen()) << "on the normal screen";
    EXPECT_FALSE(run.vt().cursorVisible()) << "the cursor shows";
    const std::string after = run.output().substr(mark);
    EXPECT_EQ(after.find("\x1b[=1;1u") != std::string::npos, lost.kitty) << "the kitty flags";
    EXPECT_EQ(after.find("\x1b[>1u"), std::string::npos) << "the kitty flags pushed once more";

    run.send(run.vt().paste("\r`"));
    ASSERT_TRUE(run.waitInputTaken());
    ASSERT_FALSE(run.exited()) << "the paste ended the run";
    EXPECT_TRUE(run.vt().shows(page)) << "the paste acted";
    run.send("\r");
    ASSERT_TRUE(run.waitShows(lost.onTheTitle ? modelPage(2) : modelPage(4)));
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(
    Clears, CtrlL,
    ::testing::Values(LostScreen{"PageErased", false, false, "\x1b[0m\x1b[2J", "\x0c", false},
                      LostScreen{"PageOfAResetTerminal", false, true, "", "\x0c", false},
                      LostScreen{"PageInTheKittyProtocol", true, false, "\x1b[41m\x1b[2J", "\x1b[108;5u",
                                 false},
                      // Reset, the terminal sends keys as it did before the protocol.
                      LostScreen{"PageOfAResetKittyTerminal", true, true, "", "\x0c", false},
                      LostScreen{"TitleErasedOpensPageOne", false, false, "\x1b[2J", "\x0c", true}),
    [](const ::testing::TestParamInfo<LostScreen>& test) { return std::string(test.param.name); });

// dtach detached and attached again at the same size: nothing but the
// Ctrl-L it sends on attaching can bring the page back on the new terminal.
TEST(Dtach, AReattachGetsThePageBack) {
    const std::string socket = ::testing::TempDir() + "zelva-dtach-" + std::to_string(::getpid());
    // dtach keeps the reader when the test fails half-way: two leave keys
    // through the socket end it from the title or a page.
    struct Cleanup {
        const std::string& socket;
        ~Cleanup() {
            const std::string leave =
                "printf '``' | " + std::string(kDtachProgram) + " -p " + socket + " 2>/dev/null";
            [[maybe_unused]] int status = std::system(leave.c_str());
            ::unlink(socket.c_str());
        }
    } cleanup{socket};
    {
        PtyRun first({.program = kDtachProgram, .arguments = {"-c", socket, kProgram}});
        ASSERT_TRUE(first.waitShows(modelTitle()));
        first.send(keysToPage(3));
        ASSERT_TRUE(first.waitShows(modelPage(3)));
        first.send("\x1c");  // dtach's detach key
        ASSERT_TRUE(exitedWith(first.waitExit(), 0));
    }
    PtyRun again({.program = kDtachProgram, .arguments = {"-a", socket}});
    ASSERT_TRUE(again.waitShows(modelPage(3))) << "the page did not come back";
    again.send("\r");
    ASSERT_TRUE(again.waitShows(modelPage(4)));
    again.send("`");
    EXPECT_TRUE(again.waitExit().has_value());
}

/*** The window's size ***/

TEST(Pty, AnyResizeRepaintsInFull) {
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    auto title = run.vt().lines();
    std::size_t mark = run.output().size();
    run.resize(30, 100);
    // The repaint, whole: the clear, and the end of its frame.
    ASSERT_TRUE(run.waitForOutput("\x1b[2J", mark)) << "no repaint";
    ASSERT_TRUE(run.waitForOutput("\x1b[?2026l", run.output().find("\x1b[2J", mark)));
    auto now = run.vt().lines();
    ASSERT_EQ(now.size(), 30u);
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(now[static_cast<std::size_t>(row)], title[static_cast<std::size_t>(row)]);
    for (int row = 25; row < 30; ++row) EXPECT_EQ(now[static_cast<std::size_t>(row)], U"");
}

// A window larger than the grid: on the title and on every page the
// margin right of the grid and the rows below it keep the terminal's own
// colours, though many rows end in blanks on black or in colour.
TEST(Pty, NothingIsPaintedOutsideTheGridInALargerWindow) {
    constexpr int kWindowRows = 30;
    constexpr int kWindowColumns = 100;
    PtyRun run({.rows = kWindowRows, .columns = kWindowColumns});
    auto marginUntouched = [&]() -> ::testing::AssertionResult {
        for (int row = 0; row < kWindowRows; ++row) {
            for (int column = row < kRows ? kColumns : 0; column < kWindowColumns; ++column) {
                const VTermScreenCell cell = run.vt().cell(row, column);
                if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || (cell.chars[0] != 0 && cell.chars[0] != ' ')) {
                    return ::testing::AssertionFailure() << "row " << row + 1 << " column " << column + 1;
                }
            }
        }
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(run.waitShows(modelTitle()));
    ASSERT_TRUE(marginUntouched()) << "the title";
    for (int page = 1; page <= 55; ++page) {
        run.send(page == 1 ? "x" : "\r");
        ASSERT_TRUE(run.waitShows(modelPage(page))) << "page " << page;
        ASSERT_TRUE(marginUntouched()) << "page " << page;
    }
    leaveAndCheckRestored(run);
}

// Keys read while the window is too small are dropped, so the page the
// storm ends on depends on its timing: whichever it is, it must be whole.
TEST(PtyFaults, ResizeStormWhileDrawingEndsOnAWholePage) {
    PtyRun run({});
    ASSERT_NO_FATAL_FAILURE(reach(run, Moment::StuckInAFrame));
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
    // Until the screen shows a whole page: the one its page field names,
    // row 3 from column 47.
    auto shownPage = [&] {
        int number = 0;
        for (char32_t c : run.vt().text(2).substr(46, 3)) {
            if (c >= U'0' && c <= U'9') number = number * 10 + static_cast<int>(c - U'0');
        }
        return number;
    };
    std::vector<ScreenGrid> pages(2 + kPageTurns);
    auto pageOnShow = [&](int number) {
        if (number < 1 || number > 1 + kPageTurns) return false;
        ScreenGrid& page = pages[static_cast<std::size_t>(number)];
        if (page == ScreenGrid{}) page = modelPage(number);
        return bool(run.vt().shows(page));
    };
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!pageOnShow(shownPage()) && Clock::now() < until) run.drain(20);
    ASSERT_TRUE(pageOnShow(shownPage())) << "no whole page; its field reads " << shownPage();
    const ScreenGrid page = modelPage(shownPage());
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    EXPECT_TRUE(run.vt().shows(page)) << "something was drawn after the screen settled";
    leaveAndCheckRestored(run);
}

// One column short, one row short, both, far too small: a notice on the top
// line and what to do on the second, the rest blank, until the window is
// large enough; keys typed meanwhile are dropped.
class TooSmallAtStart : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TooSmallAtStart, NoticeDropsKeysThenGrowsBackToTheWholeGrid) {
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
    const std::u32string advice = run.vt().text(1);
    EXPECT_NE(advice.find(U"arger"), std::u32string::npos) << "no word on what to do";
    EXPECT_LE(advice.size(), static_cast<std::size_t>(columns));
    for (int row = 2; row < rows; ++row) EXPECT_EQ(run.vt().text(row), U"") << "row " << row;

    // The keys are read while the notice is up, and dropped: nothing turns
    // unseen.
    run.send(keysToPage(3));
    run.drain(50);  // the pty hands typed bytes on a moment later: until then none are unread
    until = Clock::now() + std::chrono::seconds(5);
    while (!(run.unreadInput() == 0 && run.blockedIn() != -1 && run.blockedIn() != SYS_write) &&
           Clock::now() < until)
        run.drain(10);
    ASSERT_EQ(run.unreadInput(), 0) << "the keys were not read";
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    EXPECT_EQ(run.vt().text(0), notice);
    EXPECT_EQ(run.vt().text(1), advice);
    for (int row = 2; row < rows; ++row) EXPECT_EQ(run.vt().text(row), U"") << "row " << row;

    const std::size_t mark = run.output().size();
    run.resize(25, 80);
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(3));
    ASSERT_TRUE(run.waitShows(modelPage(3)));
    EXPECT_NE(run.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
    EXPECT_LE(run.idleTicks(), kIdleTicks);
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmallAtStart,
                         ::testing::Values(std::pair{25, 79}, std::pair{24, 80}, std::pair{20, 70},
                                           std::pair{10, 40}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& test) {
                             return std::to_string(test.param.second) + "x" +
                                    std::to_string(test.param.first);
                         });

// The window shrinks in the middle of a page and keys are typed at the
// notice: Enter, Esc and the leave key alike are dropped, so nothing turns
// or ends unseen; once the window is large again the same page shows and
// the next key acts on it.
class TooSmallWhileReading : public ::testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(TooSmallWhileReading, KeysAtTheNoticeAreDroppedAndThePageStays) {
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(3));
    ASSERT_TRUE(run.waitShows(modelPage(3)));
    run.resize(24, 80);
    auto until = Clock::now() + std::chrono::seconds(5);
    while (run.vt().text(0).find(U"80x25") == std::u32string::npos && Clock::now() < until) run.drain(20);
    ASSERT_NE(run.vt().text(0).find(U"80x25"), std::u32string::npos) << "no notice";

    run.send(GetParam().second);
    run.drain(100);  // longer than a lone Esc is waited for
    until = Clock::now() + std::chrono::seconds(5);
    while (run.unreadInput() != 0 && Clock::now() < until) run.drain(10);
    ASSERT_EQ(run.unreadInput(), 0) << "the keys were not read";
    EXPECT_NE(run.vt().text(0).find(U"80x25"), std::u32string::npos) << "the notice went away";

    run.resize(25, 80);
    ASSERT_TRUE(run.waitShows(modelPage(3)));
    run.send("\r");
    ASSERT_TRUE(run.waitShows(modelPage(4)));
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(Keys, TooSmallWhileReading,
                         ::testing::Values(std::pair{"Enters", std::string("\r\r")},
                                           std::pair{"Esc", std::string("\x1b")},
                                           std::pair{"LeaveKey", std::string("`")},
                                           std::pair{"EnterThenLeaveKey", std::string("\r`")}),
                         [](const ::testing::TestParamInfo<std::pair<const char*, std::string>>& test) {
                             return std::string(test.param.first);
                         });

}  // namespace
}  // namespace zelva::e2e
