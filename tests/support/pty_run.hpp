#pragma once
// The real program on a pseudo-terminal, with the test playing the terminal:
// its output goes into libvterm, which also answers its queries.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen_grid.hpp"
#include "tests/support/emulator.hpp"

namespace zelva {

using Clock = std::chrono::steady_clock;

bool sameTermios(const termios& a, const termios& b);

// Direct: the program leads its own session on the terminal, as under a
// terminal emulator that starts it. JobControl: a stand-in shell leads the
// session and runs the program as its foreground job, so it can be stopped.
enum class Spawn { Direct, JobControl };
void PrintTo(Spawn spawn, std::ostream* out);

// A terminal other than libvterm answering the start-up queries: once the
// program's last query (the primary device attributes, CSI c) has been
// read, these bytes go back in place of libvterm's own answers, piece by
// piece, each in a write of its own. No pieces: a terminal that answers
// nothing.
struct Answers {
    std::vector<std::string> pieces;
    int afterMs = 0;  // from reading the last query to the first piece
    int gapMs = 0;    // between pieces: each is read on its own
};

struct Options {
    int rows = 25;
    int columns = 80;
    bool kitty = false;  // answer the keyboard protocol query
    Spawn spawn = Spawn::Direct;
    std::optional<Answers> answers = std::nullopt;  // unset: libvterm answers, as xterm would
    // Another program to start (a shell, an older build), and the words
    // after its name; nullptr: the reader under test, with no arguments.
    const char* program = nullptr;
    std::vector<std::string> arguments{};
    // Typed before the program starts, while the terminal is still in the
    // cooked mode a shell leaves it in: the line discipline has taken it in
    // (and echoed it) by the time the program runs.
    std::string typedBeforeStart{};
    // Every answer the terminal gives (libvterm's, and the keyboard
    // protocol's) is held back this long, as over a slow link.
    int replyDelayMs = 0;
    // The shell's cooked mode without signal keys, flow control or echo
    // (stty -isig -ixon -echo): bytes that reach it once the program has
    // handed the terminal back stop, kill or echo nothing.
    bool quietCookedMode = false;
    // A library preloaded into the program started (and what it starts).
    const char* preload = nullptr;
};

class PtyRun {
public:
    // What the line discipline holds for the reader of the terminal.
    static constexpr int kLineBufferBytes = 4095;

    explicit PtyRun(Options options);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads whatever comes within `ms`, if anything.
    void drain(int ms);
    bool waitForOutput(std::string_view bytes, std::size_t from = 0, int maxMs = 10000);
    // Reads the program's output until the emulator shows `grid`, its
    // colours asked for in `form`.
    ::testing::AssertionResult waitShows(const ScreenGrid& grid, ColourForm form = ColourForm::Palette256,
                                         int maxMs = 10000);
    // Waits, reading nothing, until the program is stuck in a frame: it
    // sleeps while the terminal holds a backlog of its output. Given more
    // to write than a pseudo-terminal holds (about 20 KB), it is then in the
    // middle of it.
    bool waitStuckInAFrame(int maxMs = 5000) const;
    // Whether the output not read yet fills the terminal's line buffer
    // (the rest waits in the kernel behind it).
    bool outputBacklogged() const;

    void send(std::string_view bytes);
    // Types `bytes` as fast as the program takes them, reading its output
    // meanwhile, so neither side blocks the other, for up to `maxMs`; how
    // many were taken.
    std::size_t sendWhileReading(std::string_view bytes, int maxMs = 10000);
    // Sends the answers still held back (replyDelayMs), each at its time,
    // reading output meanwhile; they reach the terminal even after the
    // program has ended, as a late answer does.
    void flushReplies();
    // What a reader of the terminal after the program gets: every byte
    // typed or answered and not read, part lines too (it reads in
    // non-canonical mode, then puts the terminal's modes back).
    std::string takeUnreadInput();
    void resize(int rows, int columns);  // the kernel sends SIGWINCH
    void closeMaster();

    // The exit status, once the session's first process has ended.
    std::optional<int> waitExit(int maxMs = 10000);
    // The exit status if it has ended by now; no waiting, no reading.
    std::optional<int> exited();

    // Whether the program (the job) is stopped, as /proc tells.
    bool stopped() const;
    // CPU time the program has used, in clock ticks.
    long cpuTicks() const;
    // What a shell does when its job has stopped: its own modes back on the
    // terminal, and `text` written on the screen.
    void actAsTheShell(std::string_view text);
    // CPU time the program takes over `ms` of reading nothing new from it.
    long idleTicks(int ms = 600);
    // The system call the program is blocked in (SYS_write: in the middle of
    // writing output nobody reads yet), or -1 while it runs.
    long blockedIn() const;
    // Bytes typed and not yet read by the program.
    int unreadInput() const;
    // Reads output until the program has read every byte typed and waits
    // again (or has ended): whatever those bytes did is on the screen.
    bool waitInputTaken(int maxMs = 5000);

    // The file status flags of the terminal's description the program was
    // given, which a shell would share with it (O_NONBLOCK among them).
    int terminalFlags() const;
    // The terminal's path (/dev/pts/N).
    std::string terminalName() const;

    termios termiosNow() const;
    const termios& termiosBefore() const { return before_; }
    const std::string& output() const { return output_; }
    Emulator& vt() { return vt_; }
    pid_t job() const { return job_; }
    // How much output had come when the first piece of Options::answers
    // went out; nothing before.
    std::optional<std::size_t> answeredAt() const { return answeredAt_; }
    const rusage& usage() const { return usage_; }

private:
    // Reads until no output has come for `quietMs` (or `maxMs` have gone).
    void settle(int quietMs, int maxMs);
    [[noreturn]] void startChild(int report);
    bool readOnce(int timeoutMs);
    // An answer to the program's queries, sent now or held back.
    void answer(std::string bytes);
    std::string takeDueReplies();
    void sendDueReplies();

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
    std::size_t fenceScan_ = 0;
    bool fenceSeen_ = false;
    std::optional<std::size_t> answeredAt_;
    std::deque<std::pair<Clock::time_point, std::string>> heldReplies_;  // by due time
    bool typing_ = false;  // in sendWhileReading, which sends the answers itself
};

// Every page turn typed at once and nothing read: about 45 KB of frames,
// more than a pseudo-terminal holds (about 20 KB here), so the program is
// stuck in the middle of a frame.
inline constexpr int kPageTurns = 53;

// A waiting program takes no more than this many clock ticks (10 ms) in
// idleTicks' 600 ms: a spinning wait takes 60.
inline constexpr long kIdleTicks = 2;

bool exitedWith(const std::optional<int>& status, int code);
// Ended by `signal`, as a parent's wait sees it (a shell reports 128 + it).
::testing::AssertionResult endedBySignal(const std::optional<int>& status, int signal);

// The terminal modes the program left: the bytes after its last entry into
// the alternate screen must take every mode back.
void expectModesLeft(const std::string& output);

// Ends the run the ordinary way (the back-quote) and checks the terminal is
// handed back.
void leaveAndCheckRestored(PtyRun& run);

}  // namespace zelva
