#pragma once
// The real program on a pseudo-terminal, with the test playing the terminal:
// its output goes into libvterm, which also answers its queries.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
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
};

class PtyRun {
public:
    explicit PtyRun(Options options);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads until output has come and then stopped for `quietMs`.
    void settle(int quietMs = 300, int maxMs = 10000);
    // Reads whatever comes within `ms`, if anything.
    void drain(int ms);
    bool waitForOutput(std::string_view bytes, std::size_t from = 0, int maxMs = 10000);
    // Reads the program's output until the emulator shows `grid`, its
    // colours asked for in `form`.
    ::testing::AssertionResult waitShows(const ScreenGrid& grid, ColourForm form = ColourForm::Palette256,
                                         int maxMs = 10000);
    // Waits, reading nothing, until the program is stuck writing output
    // nobody reads yet.
    bool waitBlockedInWrite(int maxMs = 5000) const;

    void send(std::string_view bytes);
    void resize(int rows, int columns);  // the kernel sends SIGWINCH
    void closeMaster();

    // The exit status, once the session's first process has ended.
    std::optional<int> waitExit(int maxMs = 10000);

    // Whether the program (the job) is stopped, as /proc tells.
    bool stopped() const;
    // CPU time the program takes over `ms` of reading nothing new from it.
    long idleTicks(int ms = 600);
    // The system call the program is blocked in (SYS_write: in the middle of
    // writing output nobody reads yet), or -1 while it runs.
    long blockedIn() const;
    // Bytes typed and not yet read by the program.
    int unreadInput() const;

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
    [[noreturn]] void startChild(int report);
    // CPU time the program has used, in clock ticks.
    long cpuTicks() const;
    bool readOnce(int timeoutMs);
    // Sends the pieces of Options::answers that are due; how long until the
    // next one is (-1: none waits).
    int sendDueAnswers();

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
    // Options::answers still to send, and when.
    std::vector<std::pair<Clock::time_point, std::string>> dueAnswers_;
    std::size_t fenceScan_ = 0;
    bool fenceSeen_ = false;
    std::optional<std::size_t> answeredAt_;
};

// A waiting program takes no more than this many clock ticks (10 ms) in
// idleTicks' 600 ms: a spinning wait takes 60.
inline constexpr long kIdleTicks = 2;

bool exitedWith(const std::optional<int>& status, int code);

// The terminal modes the program left: the bytes after its last entry into
// the alternate screen must take every mode back.
void expectModesLeft(const std::string& output);

// Ends the run the ordinary way (the back-quote) and checks the terminal is
// handed back.
void leaveAndCheckRestored(PtyRun& run);

}  // namespace zelva
