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

#include <algorithm>
#include <chrono>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/model_reading.hpp"
#include "tests/support/proc_reader.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

constexpr std::string_view kPrompt = "[ready]$ ";

// No start-up files, no history: the shell as Debian builds it, and nothing
// else. The prompt is one the program never draws.
Options shellOptions(int rows = 25, bool kitty = false) {
    return {.rows = rows,
            .kitty = kitty,
            .program = "/usr/bin/env",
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
    while (!condition() && Clock::now() < until) shell.drain(2);
    return condition();
}

// Waits for the prompt after `from`, and for the shell to be reading.
bool waitPrompt(PtyRun& shell, std::size_t from) {
    if (!shell.waitForOutput(kPrompt, from)) return false;
    const auto until = Clock::now() + std::chrono::seconds(5);
    auto reading = [&] { return shell.blockedIn() == SYS_pselect6 || shell.blockedIn() == SYS_read; };
    while (!reading() && Clock::now() < until) shell.drain(2);
    return reading();
}

// The reader started as a foreground job, past its title.
class ShellJob : public ::testing::Test {
protected:
    explicit ShellJob(const Options& options = shellOptions()) : shell_(options) {}

    void SetUp() override {
        ASSERT_TRUE(waitPrompt(shell_, 0)) << "no prompt";
        atPrompt_ = shell_.termiosNow();
    }

    // The terminal as the shell has it while it reads a command.
    ::testing::AssertionResult asTheShellHasIt() {
        if (sameTermios(shell_.termiosNow(), atPrompt_)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the terminal's modes are not the shell's";
    }

    // Sends the stopped reader to the background: it must wait there asleep,
    // with the shell prompting again.
    ::testing::AssertionResult sentToTheBackground() {
        const std::size_t mark = shell_.output().size();
        shell_.send("bg\r");
        if (!waitFor(shell_, [&] {
                return proc::stat(reader_).state == 'S' && proc::blockedIn(reader_) == SYS_poll;
            })) {
            return ::testing::AssertionFailure()
                   << "not waiting in the background: state " << proc::stat(reader_).state;
        }
        if (!waitPrompt(shell_, mark)) return ::testing::AssertionFailure() << "no prompt after bg";
        return ::testing::AssertionSuccess();
    }

    void startReader(const std::string& after = "") {
        const std::size_t mark = shell_.output().size();
        shell_.send(std::string(kProgram) + after + "\r");
        reader_ = readerOf(shell_.job());
        ASSERT_GT(reader_, 0) << "the shell did not start the program";
        mark_ = mark;
    }

    PtyRun shell_;
    termios atPrompt_{};
    pid_t reader_ = -1;
    std::size_t mark_ = 0;
};

TEST_F(ShellJob, StoppedThenKilledByTheShellEndsByItsSignal) {
    ASSERT_NO_FATAL_FAILURE(startReader());
    ASSERT_TRUE(shell_.waitShows(modelTitle()));

    std::size_t mark = shell_.output().size();
    ::kill(reader_, SIGTSTP);
    ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); })) << "the stop did not stop it";
    ASSERT_TRUE(waitPrompt(shell_, mark)) << "the shell did not take the terminal back";
    EXPECT_TRUE(asTheShellHasIt());

    // The shell's kill of a stopped job: SIGTERM, then SIGCONT. The shell
    // tells the job's end at the next prompt: by the signal, not an exit.
    shell_.send("kill %1\r");
    ASSERT_TRUE(waitFor(
        shell_, [&] { return gone(reader_); }, 3000))
        << "not ended by the shell's kill; stopped: " << stoppedNow(reader_) << "\n"
        << screenText(shell_);
    mark = shell_.output().size();
    shell_.send("\r");
    ASSERT_TRUE(waitPrompt(shell_, mark));
    EXPECT_NE(shell_.output().find("Terminated", mark), std::string::npos) << screenText(shell_);
    EXPECT_EQ(shell_.output().find("Exit 143", mark), std::string::npos) << screenText(shell_);
    EXPECT_TRUE(asTheShellHasIt());
}

// What the program writes to leave the alternate screen: paste marks off,
// the default colours, the cursor shown, the normal screen with the cursor
// saved on entering; in a kitty-protocol terminal the keyboard mode it
// pushed is popped first.
constexpr std::string_view kLeaveCodes = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view kPop = "\x1b[<u";

// The shell's screen handed back whole after a kill from `from` on: the
// codes that leave written once, the emulator on the normal screen with
// the cursor shown, the shell's report of the end by SIGTERM after them.
::testing::AssertionResult handedBackAndTerminated(PtyRun& shell, std::size_t from, bool kitty) {
    const std::string& out = shell.output();
    const std::size_t leave = out.find(kLeaveCodes, from);
    if (leave == std::string::npos) return ::testing::AssertionFailure() << "the screen was never left";
    if (out.find(kLeaveCodes, leave + 1) != std::string::npos)
        return ::testing::AssertionFailure() << "left twice";
    const std::size_t pop = out.find(kPop, from);
    if (kitty && (pop == std::string::npos || pop > leave))
        return ::testing::AssertionFailure() << "the keyboard mode not popped before leaving";
    if (!kitty && pop != std::string::npos)
        return ::testing::AssertionFailure() << "popped a mode never pushed";
    if (shell.vt().alternateScreen()) return ::testing::AssertionFailure() << "still on the alternate screen";
    if (!shell.vt().cursorVisible()) return ::testing::AssertionFailure() << "the cursor still hidden";
    const std::size_t report = out.find("Terminated", leave);
    if (report == std::string::npos)
        return ::testing::AssertionFailure() << "no end by SIGTERM after the leave";
    if (out.find("Exit 143", from) != std::string::npos) return ::testing::AssertionFailure() << "exited";
    return ::testing::AssertionSuccess();
}

struct Unseen {
    const char* name;
    bool kitty;  // the terminal speaks the kitty keyboard protocol
    bool bg;     // sent to the background after the stop: running, its modes taken for lost
};

void PrintTo(const Unseen& unseen, std::ostream* out) {
    *out << unseen.name;
}

class ShellJobKilledAfterSigstop : public ShellJob, public ::testing::WithParamInterface<Unseen> {
protected:
    ShellJobKilledAfterSigstop() : ShellJob(shellOptions(25, GetParam().kitty)) {}

    // Stopped by SIGSTOP on page 1 (the terminal's answers all read by
    // then), which no handler sees: its modes stand, and the shell prompts
    // on the alternate screen; then perhaps sent on in the background.
    void stopUnseen() {
        ASSERT_NO_FATAL_FAILURE(startReader());
        ASSERT_TRUE(shell_.waitShows(modelTitle()));
        shell_.send("x");
        ASSERT_TRUE(shell_.waitShows(modelPage(1)));
        ASSERT_EQ(shell_.output().find("\x1b[>1u") != std::string::npos, GetParam().kitty)
            << "the keyboard mode pushed where the terminal has it, only there";
        const std::size_t mark = shell_.output().size();
        ::kill(reader_, SIGSTOP);
        ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); })) << "SIGSTOP did not stop it";
        ASSERT_TRUE(waitPrompt(shell_, mark)) << "the shell did not take the terminal back";
        if (GetParam().bg) {
            ASSERT_TRUE(sentToTheBackground());
        }
        ASSERT_TRUE(shell_.vt().alternateScreen());
        ASSERT_EQ(shell_.output().find(kLeaveCodes, mark_), std::string::npos);
    }

    // The screen the shell had before the program: its command line on it.
    ::testing::AssertionResult theShellsScreen() {
        const std::string program(kProgram);
        const std::u32string commandLine =
            std::u32string(kPrompt.begin(), kPrompt.end()) + std::u32string(program.begin(), program.end());
        for (const std::u32string& line : shell_.vt().lines()) {
            if (line == commandLine) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "not the shell's screen:\n" << screenText(shell_);
    }
};

// The shell's kill %1 (SIGTERM, then SIGCONT) given at its prompt: the
// program leaves the modes there and then, after that prompt, and ends by
// the signal; the shell's screen, cursor and keys are as before it.
TEST_P(ShellJobKilledAfterSigstop, AtThePromptLeavesItsModesThenEndsByTheSignal) {
    ASSERT_NO_FATAL_FAILURE(stopUnseen());
    const std::size_t mark = shell_.output().size();
    shell_.send("kill %1\r");
    ASSERT_TRUE(waitFor(shell_, [&] { return gone(reader_); })) << "not ended by the shell's kill";
    std::size_t next = shell_.output().size();
    shell_.send("\r");
    ASSERT_TRUE(waitPrompt(shell_, next));
    EXPECT_TRUE(handedBackAndTerminated(shell_, mark, GetParam().kitty)) << screenText(shell_);
    EXPECT_TRUE(theShellsScreen());
    EXPECT_TRUE(asTheShellHasIt());
}

// Killed from elsewhere while another job (cat) has the terminal: nothing
// is written on that job's screen, and the program waits, asleep, until
// the shell has the terminal back; then it leaves the modes and ends.
TEST_P(ShellJobKilledAfterSigstop, WhileAnotherJobHasTheTerminalWritesNothingUntilTheShellHasIt) {
    ASSERT_NO_FATAL_FAILURE(stopUnseen());
    shell_.send("cat\r");
    pid_t other = -1;
    ASSERT_TRUE(waitFor(shell_, [&] {
        for (const pid_t child : proc::children(shell_.job())) {
            if (proc::command(child) == "cat") other = child;
        }
        return other > 0 && proc::stat(reader_).terminalGroup == other && proc::blockedIn(other) == SYS_read;
    })) << "cat did not take the terminal";

    std::size_t mark = shell_.output().size();
    ::kill(reader_, SIGTERM);  // what kill %1 sends
    ::kill(reader_, SIGCONT);
    const long before = proc::stat(reader_).cpuTicks;
    shell_.drain(600);
    EXPECT_EQ(shell_.output().substr(mark), "") << "wrote on the other job's screen";
    EXPECT_FALSE(gone(reader_)) << "ended with its modes on the terminal";
    EXPECT_LE(proc::stat(reader_).cpuTicks - before, kIdleTicks);

    mark = shell_.output().size();
    shell_.send("\x04");  // cat ends; the shell has the terminal back
    ASSERT_TRUE(waitFor(shell_, [&] { return gone(reader_); }))
        << "did not end once the shell had the terminal";
    const std::size_t next = shell_.output().size();
    shell_.send("\r");
    ASSERT_TRUE(waitPrompt(shell_, next));
    EXPECT_TRUE(handedBackAndTerminated(shell_, mark, GetParam().kitty)) << screenText(shell_);
    EXPECT_TRUE(theShellsScreen());
    EXPECT_TRUE(asTheShellHasIt());
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellJobKilledAfterSigstop,
                         ::testing::Values(Unseen{"Plain", false, false},
                                           Unseen{"KittyProtocol", true, false},
                                           Unseen{"ThenBg", false, true},
                                           Unseen{"KittyProtocolThenBg", true, true}),
                         [](const ::testing::TestParamInfo<Unseen>& test) { return test.param.name; });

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
    // modes, no drawing, no reading (the shell's next command line is the
    // shell's), and no CPU while it waits.
    mark = shell_.output().size();
    ASSERT_TRUE(sentToTheBackground());
    EXPECT_FALSE(stoppedNow(reader_)) << "stopped by the terminal in the background";
    EXPECT_TRUE(asTheShellHasIt()) << "took the terminal's modes in the background";
    const long before = proc::stat(reader_).cpuTicks;
    shell_.drain(600);
    EXPECT_LE(proc::stat(reader_).cpuTicks - before, kIdleTicks);
    EXPECT_EQ(shell_.output().find("\x1b[?1049h", mark), std::string::npos) << "drew in the background";

    // The shell's fg of the running job, which sends no signal, brings it back.
    shell_.send("fg\r");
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

// How a job is stopped: by a signal from another process, or by the
// terminal's suspend key (signal 0).
struct Stopping {
    const char* name;
    bool stuck;        // in a frame nobody reads yet, rather than waiting on page 2
    int signal;        // SIGTSTP, SIGSTOP, or 0: Ctrl-Z
    const char* then;  // the shell's commands after the stop, one line each
};

void PrintTo(const Stopping& stopping, std::ostream* out) {
    *out << stopping.name;
}

// Whether `bytes` are all the shell's own: plain ASCII text, and no code but
// the bracketed paste switch readline sends around each command line. A
// byte of a frame (a glyph, a move, a colour, an erase) is none of these.
::testing::AssertionResult onlyTheShells(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x1b) {
            const std::string_view code = bytes.substr(at, 8);
            if (code == "\x1b[?2004h" || code == "\x1b[?2004l") {
                at += 7;
                continue;
            }
        } else if (byte >= 0x20 && byte < 0x7f) {
            continue;
        } else if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a') {
            continue;
        }
        return ::testing::AssertionFailure() << "a byte not the shell's at " << at << ": "
                                             << ::testing::PrintToString(std::string(bytes.substr(at, 40)));
    }
    return ::testing::AssertionSuccess();
}

class ShellJobStopped : public ShellJob, public ::testing::WithParamInterface<Stopping> {};

// Stopped, then continued by the shell's bg and fg: stopped or in the
// background the program writes nothing, whatever frame it was in; each fg
// gives it the terminal in its modes again with the whole page drawn, and
// it reads on; at the end the terminal is as the shell had it.
TEST_P(ShellJobStopped, WritesNothingUntilFgThenTheWholePage) {
    const Stopping& stopping = GetParam();
    ASSERT_NO_FATAL_FAILURE(startReader());
    ASSERT_TRUE(shell_.waitShows(modelTitle()));
    const int page = stopping.stuck ? 1 + kPageTurns : 2;
    shell_.send(keysToPage(page));
    if (stopping.stuck) {
        ASSERT_TRUE(waitUnread([&] { return shell_.outputBacklogged() && proc::blockedIn(reader_) != -1; }))
            << "the program never filled the terminal";
    } else {
        ASSERT_TRUE(shell_.waitShows(modelPage(page)));
    }

    std::size_t mark = shell_.output().size();
    if (stopping.signal == 0) {
        shell_.send("\x1a");
    } else {
        ::kill(reader_, stopping.signal);
    }
    ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); })) << "the stop did not stop it";
    ASSERT_TRUE(waitPrompt(shell_, mark)) << "the shell did not take the terminal back";
    EXPECT_TRUE(asTheShellHasIt());
    // From here on every byte is the shell's: after the codes that leave,
    // or, where a SIGSTOP left nothing, after what the terminal held from
    // before the stop (the shell's prompt comes after it).
    const bool left = stopping.signal != SIGSTOP;
    const std::size_t from = left ? shell_.output().rfind("\x1b[?1049l") + 8 : shell_.output().size();
    ASSERT_TRUE(!left || from > mark) << "the stop did not leave the screen";

    for (std::string_view line = stopping.then; !line.empty();) {
        const std::string command(line.substr(0, line.find(';')));
        line.remove_prefix(std::min(line.size(), command.size() + 1));
        mark = shell_.output().size();
        shell_.send(command + "\r");
        if (command == "bg") {
            ASSERT_TRUE(waitFor(
                shell_,
                [&] { return proc::stat(reader_).state == 'S' && proc::blockedIn(reader_) == SYS_poll; }))
                << "not waiting in the background: state " << proc::stat(reader_).state;
            ASSERT_TRUE(waitPrompt(shell_, mark));
            EXPECT_TRUE(asTheShellHasIt()) << "took the terminal's modes in the background";
            EXPECT_TRUE(onlyTheShells(std::string_view(shell_.output()).substr(from)));
            // The prompt as the shell wrote it; in the terminal's own colours
            // where the stop could set them back.
            const VTermPos cursor = shell_.vt().cursor();
            EXPECT_EQ(shell_.vt().text(cursor.row).substr(0, kPrompt.size() - 1),
                      std::u32string(kPrompt.begin(), kPrompt.end() - 1));
            EXPECT_EQ(cursor.col, static_cast<int>(kPrompt.size()));
            for (int column = 0; left && column < cursor.col; ++column) {
                const VTermScreenCell cell = shell_.vt().cell(cursor.row, column);
                EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
                    << "column " << column << " in a colour";
            }
        } else {
            ASSERT_TRUE(shell_.waitShows(modelPage(page)))
                << "fg did not bring the page back; state " << proc::stat(reader_).state << ", raw "
                << !(shell_.termiosNow().c_lflag & ICANON) << "\n"
                << screenText(shell_);
            EXPECT_FALSE(shell_.termiosNow().c_lflag & (ICANON | ECHO | ICRNL)) << "not in raw mode";
            const std::size_t repaint = shell_.output().find("\x1b[2J", mark);
            ASSERT_NE(repaint, std::string::npos) << "no full repaint";
            // Before it, nothing of a frame cut by the stop: no glyph at all.
            const std::string before = shell_.output().substr(mark, repaint - mark);
            EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](char c) { return c & 0x80; }))
                << ::testing::PrintToString(before);
        }
    }

    // It reads on, from the page it showed.
    shell_.send("\r");
    ASSERT_TRUE(shell_.waitShows(modelPage(page + 1)));
    mark = shell_.output().size();
    shell_.send("`");
    ASSERT_TRUE(waitPrompt(shell_, mark));
    EXPECT_TRUE(waitFor(shell_, [&] { return gone(reader_); }));
    EXPECT_TRUE(asTheShellHasIt());
}

INSTANTIATE_TEST_SUITE_P(Stops, ShellJobStopped,
                         ::testing::Values(Stopping{"StuckThenTstpThenBgThenFg", true, SIGTSTP, "bg;fg"},
                                           Stopping{"StuckThenTstpThenFg", true, SIGTSTP, "fg"},
                                           Stopping{"SigstopThenFg", false, SIGSTOP, "fg"},
                                           Stopping{"SigstopThenBgThenFg", false, SIGSTOP, "bg;fg"},
                                           Stopping{"StuckThenSigstopThenBgThenFg", true, SIGSTOP, "bg;fg"},
                                           Stopping{"CtrlZThenFg", false, 0, "fg"}),
                         [](const ::testing::TestParamInfo<Stopping>& test) { return test.param.name; });

// Left while stuck in a frame, then stopped, sent to the background and
// brought back: nothing is written in the background, and the closing
// picture only after the fg, whole, on the normal screen.
TEST_F(ShellJob, LeftWhileStuckThenStoppedWritesTheClosingPictureOnlyAfterTheFg) {
    ASSERT_NO_FATAL_FAILURE(startReader());
    ASSERT_TRUE(shell_.waitShows(modelTitle()));
    shell_.send(keysToPage(1 + kPageTurns) + "`");
    ASSERT_TRUE(waitUnread([&] { return shell_.outputBacklogged() && proc::blockedIn(reader_) != -1; }))
        << "the program never filled the terminal";
    std::size_t mark = shell_.output().size();
    ::kill(reader_, SIGTSTP);
    ASSERT_TRUE(waitFor(shell_, [&] { return stoppedNow(reader_); })) << "the stop did not stop it";
    ASSERT_TRUE(waitPrompt(shell_, mark));
    const std::size_t from = shell_.output().rfind("\x1b[?1049l") + 8;
    ASSERT_GT(from, mark) << "the stop did not leave the screen";

    ASSERT_TRUE(sentToTheBackground());
    EXPECT_TRUE(onlyTheShells(std::string_view(shell_.output()).substr(from)));

    mark = shell_.output().size();
    shell_.send("fg\r");
    ASSERT_TRUE(waitFor(shell_, [&] { return gone(reader_); })) << "the run did not end after the fg";
    ASSERT_TRUE(waitPrompt(shell_, mark));
    const std::string after = shell_.output().substr(mark);
    const std::size_t left = after.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "not back on the alternate screen after the fg";
    // The picture's top, middle and bottom texts on the shell's screen.
    const std::string shown = screenText(shell_);
    for (const char* text : {"Compiled using:", "Thanks for read", "Call our official boards!"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << "no closing picture after leaving: " << text << "\n"
                                                       << shown;
    }
    EXPECT_TRUE(asTheShellHasIt());
}

// The reader stopped at a random instant of its start-up, from the shell's
// fork to the title on the screen (before its handlers are in, while it
// waits for the foreground, as it takes the terminal's modes, while it
// draws), then fg and the leave key, round after round for a few seconds.
// Each round enters one screen at a time, never leaves one it did not
// enter, and the closing picture lands right below the shell's last line,
// the prompt on its row 22. In a window taller than the picture, so where
// it lands shows.
class ShellJobStartUp : public ShellJob {
protected:
    ShellJobStartUp() : ShellJob(shellOptions(40)) {}
};

// Every leave of the alternate screen after its entry, and no entry while
// entered: the cursor is saved once, and restored from that save.
::testing::AssertionResult oneScreenAtATime(std::string_view bytes) {
    static constexpr std::string_view kEnter = "\x1b[?1049h";
    static constexpr std::string_view kLeave = "\x1b[?1049l";
    bool entered = false;
    for (std::size_t at = bytes.find("\x1b[?1049"); at != std::string_view::npos;
         at = bytes.find("\x1b[?1049", at + 1)) {
        const std::string_view code = bytes.substr(at, kEnter.size());
        if (code != kEnter && code != kLeave) continue;
        if ((code == kEnter) == entered) {
            return ::testing::AssertionFailure()
                   << (entered ? "entered again at byte " : "left without entering at byte ") << at;
        }
        entered = !entered;
    }
    if (entered) return ::testing::AssertionFailure() << "never left";
    return ::testing::AssertionSuccess();
}

TEST_F(ShellJobStartUp, AStopAtAnyInstantThenFgEntersOneScreenAndLeavesThePictureInPlace) {
    const ScreenGrid title = modelTitle();
    const ModelReading closing = readModel({typed('x'), typed('`')});
    ASSERT_TRUE(closing.ended);
    const int pictureRows = closing.endCursor.row - 1;  // above the prompt's row
    const std::string program(kProgram);
    const std::u32string name(program.begin(), program.end());
    const std::u32string commandLine = std::u32string(kPrompt.begin(), kPrompt.end()) + name;
    std::mt19937 random(22);
    auto uniform = [&](long low, long high) {
        return std::uniform_int_distribution<long>(low, high)(random);
    };
    // Where most stops aim, in microseconds after the exec: the instant the
    // modes are entered, found as the rounds go (a stop before it moves the
    // aim later, one after it earlier), which is where a stop meets the
    // entry half made. The first round, not stopped, gives a first aim.
    long aim = 0;
    int rounds = 0;
    int stops = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end; ++rounds) {
        const std::size_t mark = shell_.output().size();
        shell_.send(program + "\r");
        pid_t job = -1;
        for (const auto until = Clock::now() + std::chrono::seconds(5); job < 0 && Clock::now() < until;) {
            const std::vector<pid_t> children = proc::children(shell_.job());
            if (!children.empty()) job = children.front();
        }
        ASSERT_GT(job, 0) << "round " << rounds << ": the shell started nothing";
        const auto forked = Clock::now();
        // Aimed stops count from the exec, which the shell's fork comes to
        // after a while of its own.
        const bool aimed = rounds % 5 != 0;
        auto from = forked;
        if (rounds == 0 || aimed) {
            while (proc::command(job) != "zelva03" && Clock::now() - forked < std::chrono::seconds(5)) {
            }
            from = Clock::now();
        }
        bool stopped = false;
        if (rounds == 0) {
            ASSERT_TRUE(shell_.waitForOutput("\x1b[?1049h", mark));
            aim = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from).count();
        } else {
            // One stop in five anywhere from the fork to the aim, the rest
            // around the aim.
            const long delay = aimed ? std::max(0L, aim + uniform(-40, 40)) : uniform(0, aim + 1000);
            while (Clock::now() - from < std::chrono::microseconds(delay)) {
            }
            ::kill(job, SIGTSTP);
            // The stop may fall where the shell's child still ignores it,
            // before it sets the signals back: then no stop comes.
            stopped = waitFor(
                shell_, [&] { return stoppedNow(job); }, 2000);
        }
        if (stopped) {
            ++stops;
            ASSERT_TRUE(waitPrompt(shell_, mark)) << "round " << rounds << "\n" << screenText(shell_);
            const bool enteredFirst = shell_.output().find("\x1b[?1049h", mark) != std::string::npos;
            if (aimed) aim += enteredFirst ? -10 : 10;
            shell_.send("fg\r");
        }
        ASSERT_TRUE(waitFor(shell_, [&] { return bool(shell_.vt().shows(title)); }))
            << "round " << rounds << "\n"
            << screenText(shell_);
        const std::size_t leaving = shell_.output().size();
        shell_.send("x`");
        ASSERT_TRUE(waitPrompt(shell_, leaving)) << "round " << rounds;
        ASSERT_TRUE(waitFor(shell_, [&] { return gone(job); })) << "round " << rounds;

        const std::string where = "round " + std::to_string(rounds) + (stopped ? ", stopped" : "") + "\n";
        ASSERT_TRUE(oneScreenAtATime(std::string_view(shell_.output()).substr(mark))) << where;
        // The prompt on the picture's row 22, the picture's rows above it,
        // and above those the shell's last line: the job's name it printed
        // on the fg, or the command line.
        const VTermPos prompt = shell_.vt().cursor();
        ASSERT_EQ(shell_.vt().text(prompt.row), commandLine.substr(0, kPrompt.size() - 1))
            << where << screenText(shell_);
        const int top = prompt.row - pictureRows;
        ASSERT_GE(top, 1) << where << screenText(shell_);
        for (int row = 1; row <= pictureRows; ++row) {
            ASSERT_TRUE(shell_.vt().showsRow(top + row - 1, closing.last, row))
                << where << screenText(shell_);
        }
        ASSERT_TRUE(shell_.vt().text(top - 1) == (stopped ? name : commandLine))
            << where << screenText(shell_);
    }
    EXPECT_GT(stops, (rounds - 1) / 2) << "the stops did not land: " << stops << " of " << rounds - 1;
    std::cout << rounds << " rounds, " << stops << " stopped; the entry aimed at " << aim
              << " us after the exec\n";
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
// ends: the shell must not run it, and says how the run ended: 0, or
// 128 + the signal.
TEST_P(ShellJobTypedAhead, IsNeverRunByTheShell) {
    ASSERT_NO_FATAL_FAILURE(startReader());
    ASSERT_TRUE(shell_.waitShows(modelTitle()));
    shell_.send(keysToPage(1 + kPageTurns) + (GetParam().signal == 0 ? "`" : ""));
    ASSERT_TRUE(waitUnread([&] { return shell_.outputBacklogged() && proc::blockedIn(reader_) != -1; }))
        << "the program never filled the terminal";
    shell_.send("echo LEAK$((6*7))\r");
    if (GetParam().signal != 0) ::kill(reader_, GetParam().signal);

    ASSERT_TRUE(waitFor(
        shell_, [&] { return gone(reader_); }, 5000))
        << "the run did not end";
    ASSERT_TRUE(waitPrompt(shell_, mark_));
    const std::size_t mark = shell_.output().size();
    const int signal = GetParam().signal;
    const std::string done = "DONE" + std::to_string(signal == 0 ? 0 : 128 + signal) + "\r\n";
    shell_.send("echo DONE$?\r");
    ASSERT_TRUE(shell_.waitForOutput(done, mark)) << screenText(shell_);
    ASSERT_TRUE(waitPrompt(shell_, shell_.output().find(done, mark)));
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
