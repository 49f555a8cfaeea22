#pragma once
// The terminal driver's signal side: the state the signal handlers share
// with the platform, the handlers themselves, and what they do to the
// terminal (its modes entered, taken back and left, the start-up answers
// read to their end). The platform (terminal_platform.hpp) calls whatever
// here writes to the terminal or changes the shared state with the handled
// signals blocked, so nothing runs twice at once.
//
// The signals:
// - SIGTSTP (kill -TSTP, or the suspend key, which the platform turns into
//   one) hands the terminal back, abandoning the frame it cut, and stops,
//   unless a SIGCONT came meanwhile.
// - Every SIGCONT in the foreground takes the terminal back and asks for a
//   repaint; the platform also looks, every quarter of a second while out
//   of its modes, whether the shell's fg of a running job (which sends no
//   signal) has made it the foreground.
// - SIGTERM, SIGHUP, SIGINT and SIGQUIT hand the terminal back and end the
//   process by the same signal, so a parent sees how it ended (a shell
//   reports 128 + the signal); a SIGHUP from the kernel (the terminal gone)
//   ends it with status 1, as any hangup. Ended while its modes may still
//   stand with the shell holding the terminal (after a SIGSTOP, which no
//   handler sees, and the shell's kill %1), it writes the codes that leave
//   them; while another job holds the terminal it writes nothing on that
//   job's screen and waits for the shell to have it back.
// - Crash signals hand the terminal back, then take their course.
// - SIGWINCH asks for a repaint at the new size.
// - In an orphaned process group the kernel discards every stop but
//   SIGSTOP's, and so does the reader: SIGTSTP changes nothing there.
// Job control is worked out for each of standard input and output: where
// neither is the controlling terminal (setsid, su) there is none to obey,
// and the reader is in the foreground for good.
//
// The terminal's output is a description of its own where the terminal can
// be opened again (by its name, or through /proc), and non-blocking then.
// Where it cannot (another user's terminal, after su), it is standard
// output itself, shared with the shell, whose flags are never changed: it
// is written blocking, each piece behind poll(), so a stop still cuts a
// frame between two pieces.
//
// Everything here but installHandlers and restoreHandlers may run inside a
// signal handler, so it makes only these calls, all async-signal-safe:
// read, write, poll, tcsetattr, tcflush, tcgetpgrp, getpgrp, sigaction,
// sigprocmask, sigpending, sigemptyset, sigaddset, sigismember, raise,
// clock_gettime and _exit, besides the pure probe::FenceScanner. It
// allocates nothing, takes no lock and touches no stdio; the state it shares
// is written by the main thread only while the handlers are blocked, or is a
// volatile sig_atomic_t.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelva::terminal_signals {

inline constexpr int kIn = STDIN_FILENO;

// The start-up answers may take this long (a slow link); leaving waits for
// them until then, so none reaches the shell.
inline constexpr std::int64_t kRepliesBudgetMs = 1000;
// What one write to the shared, blocking output holds at most: a terminal
// that says it takes output takes this much at once (a pseudo-terminal takes
// a page of its buffer), so the write does not block in the handlers'
// absence.
inline constexpr std::size_t kPieceBytes = 1024;

// Where the terminal's modes stand.
enum Modes : sig_atomic_t {
    kLeft,     // handed back as found (or never taken)
    kScreen,   // raw mode, the alternate screen and its modes: frames may be written
    kLost,     // never left (SIGSTOP cannot be caught), and the shell has the terminal now
    kClosing,  // raw mode on the normal screen, for the closing picture after the run
};

// The start-up answers: asked for, then settled once their fence has come
// (or been read by a handler on the way out, which drops them).
enum Replies : sig_atomic_t { kNotAsked, kAsked, kSettled };

struct TerminalState {
    termios saved{};
    termios raw{};
    int in = -1;   // the terminal's input, non-blocking (else standard input itself)
    int out = -1;  // the terminal's output
    // `out` is standard output itself, shared with the shell: blocking, and
    // left so.
    bool sharedOut = false;
    // Standard input, else standard output, where it is the controlling
    // terminal: the shell's job control on it decides when the terminal is
    // ours. -1: neither is, and there is no job control to obey.
    int controlling = -1;
    // The process groups that hand the terminal to jobs: the session
    // leader's (its number is the session's) and that of the process that
    // started the reader, where it is another group (a shell that is
    // itself a job of the session's shell); -1 where there is none.
    pid_t sessionGroup = -1;
    pid_t shellGroup = -1;
    // The reader's process group is orphaned: no stop would be continued.
    volatile sig_atomic_t orphaned = 0;
    volatile sig_atomic_t active = 0;  // a platform is open and its run not over
    volatile sig_atomic_t modes = kLeft;
    volatile sig_atomic_t closing = 0;  // the run is over: taking the terminal back is raw mode only
    volatile sig_atomic_t entries = 0;  // how often the modes were entered: output older than that is void
    volatile sig_atomic_t pushed = 0;   // the kitty keyboard mode was pushed
    volatile sig_atomic_t replies = kNotAsked;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;  // repaint: the terminal was taken back
    std::int64_t queriesSentAt = 0;       // monotonic milliseconds
    int wakeRead = -1;                    // self-pipe: signals wake the platform's poll
    int wakeWrite = -1;
};
extern TerminalState terminal;

// While it lives, no handled signal runs: nothing finds the terminal's modes
// or the handlers half changed.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Bytes gathered for one write, on the stack. What does not fit is cut off.
template <std::size_t N>
class FixedText {
public:
    void add(std::string_view part) {
        part = part.substr(0, N - size_);
        std::copy(part.begin(), part.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
        size_ += part.size();
    }
    std::string_view view() const { return {bytes_.data(), size_}; }

private:
    std::array<char, N> bytes_;
    std::size_t size_ = 0;
};

std::int64_t nowMs();

// Writes what the terminal takes of `bytes` now, waiting at most `waitMs`
// for it to take anything: all it takes where the output is our own, one
// piece behind poll() where it is the shell's. 0: it took nothing in that
// time; -1: the terminal is gone.
long writeSome(std::string_view bytes, int waitMs);
// Writes all of `bytes`, waiting a little (two seconds at most) while the
// terminal takes nothing; false if it gave up.
bool writeAll(std::string_view bytes);

// The terminal is ours to change only while our process group is its
// foreground one (or it is not our controlling terminal); otherwise the
// shell (or another job) has it.
bool inForeground();

// Who has the terminal, as job control tells.
enum class Holder : std::uint8_t {
    Reader,    // the reader's own group, or there is no job control
    Shell,     // the session leader's group, or the group that started the reader
    OtherJob,  // any other job
    Nobody,    // no longer the controlling terminal (hung up)
};
Holder terminalHolder();

// Raw mode, then the screen's modes (raw mode only once the run is over):
// entered anew where they were left, taken back where they may have been
// lost. False, changing nothing, where raw mode cannot be set.
bool enterModes();

enum class Leaving : std::uint8_t {
    AfterFrame,  // every frame written was written whole
    MidFrame,    // a frame may have been cut short
};
// The screen's modes, then the terminal's settings as they were found, with
// what was typed and not read dropped; the start-up answers still on their
// way are read first. Where the shell has the terminal, only the screen's
// modes are left (its settings are the shell's now), written with SIGTTOU
// held back; where another job has it nothing is written, and the modes
// count as lost (they may still stand for whoever takes the terminal next).
void leaveModes(Leaving how);
// After the run: the screen's modes only, keeping raw mode for the closing
// picture on the normal screen. `homeFirst`: the cursor goes home on the
// alternate screen before it is left, which a terminal that has one
// forgets (it restores the cursor saved on entering); one without it keeps
// it there, so the picture, written from the current line, covers the rows
// the frames did rather than scrolling from below them.
void leaveScreenForClosing(bool homeFirst);

// In the foreground: the modes taken again, whatever they are believed to
// be, with a repaint. A continue and Ctrl-L both come here.
void takeTerminalBack();
// The terminal is gone: with the handled signals held back from here on,
// restore what can be restored and leave at once (status 1).
[[noreturn]] void hangUp();

void installHandlers();
void restoreHandlers();

// The terminal's settings for reading keys: raw, non-blocking reads.
// `ownInput`: the input is a non-blocking description of its own.
termios rawMode(termios mode, bool ownInput);

}  // namespace zelva::terminal_signals
