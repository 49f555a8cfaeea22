#include "console/terminal/terminal_platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "console/terminal/terminal_probe.hpp"

namespace zelva {
namespace {

/*** Terminal codes ***/

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Entered in this order and left in the reverse one. Bracketed paste is on
// so that pasted text arrives marked and is dropped, not read as keys; the
// cursor keeps the shape the user had (none is ever set).
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[?2004h";
constexpr std::string_view kLeaveScreen = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l";
// The kitty keyboard protocol's "disambiguate escape codes", pushed once the
// terminal has said it has the protocol, and popped before leaving.
constexpr std::string_view kPushKeyboard = "\x1b[>1u";
constexpr std::string_view kPopKeyboard = "\x1b[<u";
// A frame cut short by a signal still has synchronized output begun.
constexpr std::string_view kEndFrame = "\x1b[?2026l";

// The answers to the start-up queries may take this long (a slow link);
// leaving waits for them until then, so none reaches the shell.
constexpr std::int64_t kRepliesBudgetMs = 1000;
// The first frame waits this long for answers a local terminal gives at
// once, so it is drawn in the right form; the rest apply with a repaint.
constexpr std::int64_t kFirstFrameWaitMs = 2;
// Running in the background, the reader looks this often whether the
// terminal has become its own: the shell's fg of a running job sends no
// signal.
constexpr int kForegroundCheckMs = 250;

/*** State shared with the signal handlers ***/

// Prepared before any handler is installed; handlers only read it, or set
// the sig_atomic_t flags, and call async-signal-safe functions.
struct Shared {
    termios saved{};
    termios raw{};
    volatile sig_atomic_t active = 0;      // a platform is open and its run not ended
    volatile sig_atomic_t inModes = 0;     // raw mode and the alternate screen are on
    volatile sig_atomic_t pushed = 0;      // the kitty mode was pushed
    volatile sig_atomic_t repliesDue = 0;  // the start-up queries' fence has not come yet
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    std::int64_t queriesSentAt = 0;  // monotonic milliseconds
    int wakeRead = -1;               // self-pipe: signals wake the poll in waitForInput
    int wakeWrite = -1;
    bool open = false;
};
Shared g;

constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kHandled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH,
                            SIGSEGV, SIGBUS, SIGFPE, SIGILL,  SIGABRT, SIGPIPE};
struct sigaction g_previous[std::size(kHandled)];
alignas(16) char g_signalStack[64 * 1024];  // crash handlers run here, so a blown stack still restores

sigset_t handledSet() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int s : kHandled) ::sigaddset(&set, s);
    return set;
}

// While it lives, no handled signal runs: nothing finds the terminal's modes
// or the handlers half changed.
class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t handled = handledSet();
        ::sigprocmask(SIG_BLOCK, &handled, &previous_);
    }
    ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Bytes gathered for one write, on the stack: a signal handler may build
// one. What does not fit is cut off. Async-signal-safe.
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

// Async-signal-safe.
std::int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Writes everything it can. Gives up on an error, or, with `patient` false
// (a signal handler, which cannot wait for ever), on a terminal that stays
// full; a patient writer waits as long as the terminal is there.
// Async-signal-safe.
bool writeRaw(std::string_view bytes, bool patient = false) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int stalls = 0;
    while (left > 0) {
        ssize_t n = ::write(kOut, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && (patient || ++stalls < 20)) {  // a non-blocking terminal
            pollfd out{kOut, POLLOUT, 0};
            if (::poll(&out, 1, patient ? -1 : 100) < 0 && errno != EINTR) return false;
            if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Async-signal-safe.
void say(std::string_view line) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

// The terminal is ours to change only while our process group is its
// foreground one; otherwise the shell (or another job) has it.
// Async-signal-safe.
bool inForeground() {
    return ::tcgetpgrp(kIn) == ::getpgrp();
}

// Reads and drops what the terminal sends until the primary device
// attributes (CSI ? ... c, the start-up queries' fence) have come, or the
// replies' budget is spent. A stand-in for the key decoder, which a signal
// handler must not use: a reply the decoder has begun may end here, so a
// final 'c' after nothing but parameters counts too.
// Async-signal-safe.
void drainReplies() {
    if (!g.repliesDue) return;
    const std::int64_t until = g.queriesSentAt + kRepliesBudgetMs;
    enum { Other, Esc, Csi, Fence } state = Fence;  // Fence: a begun reply may end here
    for (;;) {
        const std::int64_t left = until - nowMs();
        if (left <= 0) return;
        pollfd in{kIn, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(in.revents & POLLIN)) return;
        char bytes[256];
        const ssize_t n = ::read(kIn, bytes, sizeof bytes);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = bytes[i];
            if (c == '\x1b') {
                state = Esc;
            } else if (state == Esc) {
                state = c == '[' ? Csi : Other;
            } else if (state == Csi) {
                state = c == '?' ? Fence : Other;
            } else if (state == Fence) {
                if (c == 'c') {
                    g.repliesDue = 0;
                    return;
                }
                if (!((c >= '0' && c <= '9') || c == ';')) state = Other;
            }
        }
    }
}

// Raw mode, then the screen's modes. Async-signal-safe.
bool enterModes() {
    g.inModes = 1;  // first: a signal from here on restores what was entered
    // A reader in the background is stopped here until the shell's fg; the
    // SIGCONT that resumes it interrupts the call.
    while (::tcsetattr(kIn, TCSANOW, &g.raw) != 0) {
        if (errno != EINTR) return false;
    }
    writeRaw(kEnterScreen);
    if (g.pushed) writeRaw(kPushKeyboard);
    return true;
}

enum class Leaving : std::uint8_t {
    AfterFrame,  // every frame written was written whole
    MidFrame,    // a signal may have cut a frame short
};

// The screen's modes, then the terminal's settings as they were found, with
// what was typed and not read dropped: it must not reach the shell.
// Answers still on their way are read first. Async-signal-safe.
void leaveModes(Leaving how) {
    if (!g.inModes) return;
    g.inModes = 0;
    if (!inForeground()) return;  // the shell has the terminal as it wants it
    FixedText<64> codes;
    if (how == Leaving::MidFrame) codes.add(kEndFrame);
    if (g.pushed) codes.add(kPopKeyboard);
    codes.add(kLeaveScreen);
    writeRaw(codes.view());
    drainReplies();
    if (::tcsetattr(kIn, TCSANOW, &g.saved) != 0) {
        say("zelva03: could not restore the terminal's settings (the command reset will)\n");
    }
    ::tcflush(kIn, TCIFLUSH);
}

void wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g.wakeWrite, &byte, 1);  // full pipe: a wake is pending anyway
}

// The terminal is gone: restore what can be restored and leave at once.
[[noreturn]] void hangUp() {
    leaveModes(Leaving::MidFrame);
    ::_exit(1);
}

void onTerminate(int signal, siginfo_t* info, void*) {
    // A SIGHUP from the kernel (si_code > 0) is the terminal hanging up,
    // not a request from another process.
    bool hangup = signal == SIGHUP && info != nullptr && info->si_code > 0;
    leaveModes(Leaving::MidFrame);
    ::_exit(hangup ? 1 : 128 + signal);
}

void onCrash(int signal) {
    leaveModes(Leaving::MidFrame);
    // SA_RESETHAND put the default action back: the signal, raised again or
    // re-triggered by the faulting instruction, ends the process as usual.
    ::raise(signal);
}

// Back from a stop (or a continue): the modes again, and a repaint, but
// only in the foreground; a reader continued in the background waits for
// the shell's fg (a SIGCONT if it was stopped again, else the main loop
// finds it in the foreground).
void takeTerminalBack() {
    if (!g.active || g.inModes || !inForeground()) return;
    enterModes();
    g.continued = 1;  // repaint: the screen is not ours any more
    wake();
}

void installStopHandler();

void onStop(int) {
    int savedErrno = errno;
    leaveModes(Leaving::MidFrame);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, nullptr);
    // A SIGCONT sent since the stop began (blocked here, so pending) calls
    // the stop off: raising SIGTSTP would throw it away and stop for good.
    sigset_t pending;
    ::sigpending(&pending);
    if (!::sigismember(&pending, SIGCONT)) ::raise(SIGTSTP);  // pending while this handler blocks it
    // Stops here until SIGCONT. The terminate signals are let through too:
    // the shell's kill of a stopped job is SIGTERM and then SIGCONT.
    sigset_t unblock;
    ::sigemptyset(&unblock);
    ::sigaddset(&unblock, SIGTSTP);
    ::sigaddset(&unblock, SIGCONT);
    for (int s : kTerminateSignals) ::sigaddset(&unblock, s);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    installStopHandler();
    // An orphaned process group is never stopped by SIGTSTP: then no SIGCONT
    // comes either, and the run goes on.
    takeTerminalBack();
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    takeTerminalBack();
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    g.resized = 1;
    wake();
    errno = savedErrno;
}

// Handlers run with the other terminal signals blocked, so a restore is
// never cut in half by another one.
void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handledSet();
    // The stop handler holds SIGCONT back until it has looked for one;
    // a SIGCONT still resumes a process stopped with it blocked.
    if (signal != SIGTSTP) ::sigdelset(&action.sa_mask, SIGCONT);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

void installStopHandler() {
    install(SIGTSTP, onStop, SA_RESTART);
}

void installHandlers() {
    for (std::size_t i = 0; i < std::size(kHandled); ++i) ::sigaction(kHandled[i], nullptr, &g_previous[i]);

    stack_t stack{};
    stack.ss_sp = g_signalStack;
    stack.ss_size = sizeof g_signalStack;
    ::sigaltstack(&stack, nullptr);

    for (int s : kTerminateSignals) {
        struct sigaction action {};
        action.sa_sigaction = onTerminate;
        action.sa_mask = handledSet();
        action.sa_flags = SA_SIGINFO;
        ::sigaction(s, &action, nullptr);
    }
    for (int s : kCrashSignals) install(s, onCrash, static_cast<int>(SA_RESETHAND | SA_ONSTACK));
    installStopHandler();
    // Not restarted: another reader of the terminal (the shell, while jobs
    // change hands) can take the byte a poll announced, and the read then
    // waits; these two must end that wait, so the repaint comes at once.
    install(SIGCONT, onContinue, 0);
    install(SIGWINCH, onResize, 0);
    install(SIGPIPE, SIG_IGN, 0);  // a closed terminal shows as a failed write instead
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(kHandled); ++i) ::sigaction(kHandled[i], &g_previous[i], nullptr);
}

termios rawMode(termios mode) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK                   // a break arrives as a 0 byte ...
                                           | BRKINT                 // ... and raises no SIGINT
                                           | PARMRK                 // no parity marks in the byte stream
                                           | ISTRIP                 // keep the eighth bit: UTF-8
                                           | INLCR | IGNCR | ICRNL  // CR is Enter (13), LF is Ctrl-J (10)
                                           | IXON);       // Ctrl-S and Ctrl-Q are keys, not flow control
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);        // bytes go out as written: every move is explicit
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL  // typed keys are not shown
                                           | ICANON       // bytes arrive at once, not by lines
                                           | ISIG         // Ctrl-C, Ctrl-Z, Ctrl-\ are keys, not signals
                                           | IEXTEN);     // Ctrl-V and Ctrl-O are keys too
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;  // eight-bit bytes, no parity
    // Reads never wait: they follow poll(), but a byte it announced can be
    // gone by the read (dropped by a stop in between, or taken by another
    // reader of the terminal), and a read that waited would hold up the
    // repaint after a continue until the next key.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    return mode;
}

void complain(std::string_view what) {
    std::fprintf(stderr, "zelva03: %.*s\n", static_cast<int>(what.size()), what.data());
}

}  // namespace

/*** Opening and closing ***/

std::unique_ptr<TerminalPlatform> TerminalPlatform::open() {
    if (!::isatty(kIn) || !::isatty(kOut)) {
        complain("standard input and output must be a terminal");
        return nullptr;
    }
    if (g.open) {
        complain("the terminal is in use already");
        return nullptr;
    }
    if (::tcgetattr(kIn, &g.saved) != 0) {
        complain("cannot read the terminal's settings");
        return nullptr;
    }
    int pipe[2];
    if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        complain("cannot create a pipe");
        return nullptr;
    }
    g.wakeRead = pipe[0];
    g.wakeWrite = pipe[1];
    g.raw = rawMode(g.saved);
    g.pushed = 0;
    g.resized = 0;
    g.continued = 0;
    g.open = true;

    std::unique_ptr<TerminalPlatform> platform(new TerminalPlatform());
    {
        SignalsBlocked blocked;
        installHandlers();
        g.active = 1;
    }
    // With the signals let through: a reader started in the background is
    // stopped here by the terminal until the shell's fg, and the shell's
    // kill must still end it.
    if (!enterModes()) {
        leaveModes(Leaving::AfterFrame);
        complain("cannot set the terminal's modes");
        return nullptr;  // the destructor puts the handlers back
    }
    platform->readSize();
    platform->readTypedAhead();
    {
        SignalsBlocked blocked;
        g.queriesSentAt = nowMs();
        g.repliesDue = 1;
    }
    platform->decoder_.expectCursorReports(probe::kCursorReports);
    platform->show(probe::queries());
    return platform;
}

TerminalPlatform::~TerminalPlatform() {
    {
        SignalsBlocked blocked;
        if (!ended_) leaveModes(Leaving::MidFrame);  // left without endRun: at least give the terminal back
        g.active = 0;
        restoreHandlers();
    }
    ::close(g.wakeRead);
    ::close(g.wakeWrite);
    g.wakeRead = g.wakeWrite = -1;
    g.open = false;
}

void TerminalPlatform::endRun(const ScreenGrid& grid, CursorPosition cursor) {
    if (ended_) return;
    waitForReplies(g.queriesSentAt + kRepliesBudgetMs);
    {
        SignalsBlocked blocked;
        // The last frame ended its synchronized output itself.
        leaveModes(Leaving::AfterFrame);
        g.active = 0;
        ended_ = true;
    }
    if (!writeRaw(encoder_.finalPicture(grid, cursor, columns_), true)) hangUp();
}

// Reads what the terminal sends until the start-up queries' fence has come
// or `until`; the answers are applied as they come.
void TerminalPlatform::waitForReplies(std::int64_t until) {
    while (g.repliesDue) {
        const std::int64_t left = until - nowMs();
        if (left <= 0) return;
        pollfd in{kIn, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left)) > 0) pumpInput();
    }
}

// What the answers so far tell: a profile for the encoder (applied with a
// full repaint when it changes), or a terminal that cannot show the issue.
void TerminalPlatform::applyReplies() {
    if (repliesSettled_) return;  // the fence has come: nothing more will
    const probe::Findings found = probe::read(decoder_.replies());
    if (found.complete) g.repliesDue = 0;
    if (found.verdict != probe::Verdict::Usable) refuse(probe::advice(found.verdict));
    if (!g.pushed && decoder_.replies().keyboardFlags > 0) {
        g.pushed = 1;  // before the push: popping a mode never pushed is harmless
        show(kPushKeyboard);
    }
    if (found.profile != encoder_.profile()) {
        encoder_.setProfile(found.profile);
        if (presented_) repaint();
    }
    repliesSettled_ = found.complete;
}

void TerminalPlatform::refuse(std::string_view why) {
    {
        SignalsBlocked blocked;
        leaveModes(Leaving::MidFrame);
        g.active = 0;
        ended_ = true;
    }
    complain(why);
    std::_Exit(1);
}

/*** Output ***/

void TerminalPlatform::show(std::string_view bytes) {
    if (!g.inModes) return;                // stopped or in the background: the repaint on return shows it
    if (!writeRaw(bytes, true)) hangUp();  // failed for good
}

void TerminalPlatform::readSize() {
    winsize size{};
    if (::ioctl(kOut, TIOCGWINSZ, &size) == 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    } else {
        rows_ = columns_ = 0;
    }
    encoder_.setWindow(rows_, columns_);  // its erases stop at the grid's edges
}

bool TerminalPlatform::tooSmall() const {
    // A terminal that reports no size (0x0) is taken to be large enough.
    return rows_ > 0 && columns_ > 0 && (rows_ < kRows || columns_ < kColumns);
}

void TerminalPlatform::showNotice() {
    // Each line in the longest wording that fits this window, so even a
    // narrow one says both sizes; the second line, where there is room,
    // says what to do.
    static constexpr const char* kSizeWordings[] = {
        "zelva03 needs a terminal of at least %dx%d; this one is %dx%d.",
        "zelva03 needs %dx%d; this terminal is %dx%d.",
        "Needs %dx%d, has %dx%d",
        "%dx%d>%dx%d",
    };
    static constexpr std::string_view kAdviceWordings[] = {
        "Make the window larger to read on; keys typed until then are ignored.",
        "Make it larger to read on; keys are ignored.",
        "Make it larger.",
        "Larger!",
    };
    static constexpr std::string_view kBegin = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[H";
    static constexpr std::string_view kSecondLine = "\r\n";
    FixedText<256> frame;
    const auto width = static_cast<std::size_t>(columns_);
    frame.add(kBegin);
    char line[128];
    int length = 0;
    for (const char* wording : kSizeWordings) {
        length = std::snprintf(line, sizeof line, wording, kColumns, kRows, columns_, rows_);
        if (static_cast<std::size_t>(length) <= width) break;
    }
    frame.add(std::string_view(
        line, std::min({static_cast<std::size_t>(std::max(length, 0)), width, sizeof line - 1})));
    if (rows_ > 1) {
        for (std::string_view advice : kAdviceWordings) {
            if (advice.size() <= width || advice == std::end(kAdviceWordings)[-1]) {
                frame.add(kSecondLine);
                frame.add(advice.substr(0, width));  // one line, no wrap
                break;
            }
        }
    }
    frame.add(kEndFrame);
    show(frame.view());
    encoder_.invalidate();
    noticeShown_ = true;
}

void TerminalPlatform::repaint() {
    encoder_.invalidate();
    if (tooSmall()) {
        showNotice();
    } else if (presented_) {
        noticeShown_ = false;
        show(encoder_.update(latest_));
    } else if (noticeShown_) {
        show("\x1b[0m\x1b[2J");
        noticeShown_ = false;
    }
}

void TerminalPlatform::present(const ScreenGrid& grid) {
    if (ended_) return;
    latest_ = grid;
    if (!presented_) {
        // Answers a local terminal gives at once decide the first frame's form.
        waitForReplies(g.queriesSentAt + kFirstFrameWaitMs);
    }
    presented_ = true;
    service();
    if (tooSmall()) {
        if (!noticeShown_) showNotice();
        return;
    }
    show(encoder_.update(grid));
}

void TerminalPlatform::beep() {
    if (!ended_) show("\a");
}

void TerminalPlatform::pause() {
    timespec left{0, 500'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/*** Input and events ***/

// Resizes and continues, reported by the handlers.
void TerminalPlatform::service() {
    char sink[64];
    while (::read(g.wakeRead, sink, sizeof sink) > 0) {
    }
    if (!g.inModes) {
        SignalsBlocked blocked;
        takeTerminalBack();  // brought to the foreground without a SIGCONT
    }
    bool repaintNow = false;
    if (g.continued) {
        g.continued = 0;
        repaintNow = true;
    }
    if (g.resized) {
        g.resized = 0;
        repaintNow = true;
    }
    if (repaintNow) {
        readSize();  // after clearing the flag: a later resize sets it again
        repaint();
    }
}

// Keys typed before the start went through the terminal's cooked mode,
// which turned each Enter into a line feed (ICRNL): count them, so they can
// be read as they were typed.
void TerminalPlatform::readTypedAhead() {
    int pending = 0;
    const bool crToLf = (g.saved.c_iflag & ICRNL) && !(g.saved.c_iflag & IGNCR);
    if (crToLf && ::ioctl(kIn, FIONREAD, &pending) == 0) typedAhead_ = pending;
}

// Reads what the terminal has sent, without waiting, as far as the key
// queue has room; when the terminal is quiet, settles a lone ESC.
void TerminalPlatform::pumpInput() {
    for (int round = 0; round < 64; ++round) {
        int room = KeyDecoder::kQueueCapacity - decoder_.queued() - KeyDecoder::kMaxPendingKeys;
        if (room <= 0) return;
        pollfd in{kIn, POLLIN, 0};
        int ready = ::poll(&in, 1, 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            hangUp();
        }
        if (ready == 0) {
            decoder_.expire(nowMs());
            return;
        }
        if (!(in.revents & POLLIN)) hangUp();  // POLLHUP, POLLERR or POLLNVAL and nothing to read
        auto size = std::min(static_cast<std::size_t>(room), sizeof input_);
        ssize_t n = ::read(kIn, input_, size);
        if (n > 0) {
            const auto read = static_cast<std::size_t>(n);
            for (std::size_t i = 0; i < read && typedAhead_ > 0; ++i, --typedAhead_) {
                if (input_[i] == '\n') input_[i] = '\r';
            }
            decoder_.feed(std::string_view(input_, read), nowMs());
            applyReplies();
        } else if (n == 0 && !(in.revents & (POLLHUP | POLLERR))) {
            return;  // announced, then gone
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            hangUp();  // end of file or EIO: the terminal is gone
        }
    }
}

std::optional<KeyEvent> TerminalPlatform::takeKey() {
    if (ended_) return std::nullopt;
    service();
    if (decoder_.queued() == 0) pumpInput();
    if (tooSmall()) {
        // Nothing may act on a screen no one sees: keys typed at the notice
        // are dropped, as it says.
        while (decoder_.take()) {
        }
        return std::nullopt;
    }
    return decoder_.take();
}

void TerminalPlatform::waitForInput() {
    if (ended_) return;
    service();
    if (decoder_.queued() > 0) return;
    pollfd fds[2] = {{kIn, POLLIN, 0}, {g.wakeRead, POLLIN, 0}};
    int timeout = -1;  // nothing pending: sleep until something happens
    if (auto deadline = decoder_.deadline()) {
        timeout = static_cast<int>(std::clamp<KeyDecoder::Millis>(*deadline + 1 - nowMs(), 0, 1000));
    }
    if (!g.inModes) timeout = timeout < 0 ? kForegroundCheckMs : std::min(timeout, kForegroundCheckMs);
    if (::poll(fds, 2, timeout) < 0) return;  // a signal: the caller polls again
    pumpInput();                              // reads, notices a hangup, or settles the ESC wait
    service();
}

}  // namespace zelva
