#include "console/terminal/terminal_platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zelva {
namespace {

/*** Terminal codes ***/

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Alternate screen, cursor hidden; then the kitty keyboard query with the
// device attributes request as its fence (every terminal answers that one).
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kEnterPushed = "\x1b[?1049h\x1b[?25l\x1b[>1u";
constexpr std::string_view kQuery = "\x1b[?u\x1b[c";
constexpr std::string_view kPush = "\x1b[>1u";  // kitty "disambiguate escape codes"
// End synchronized output, pop the keyboard mode, reset the pen, show the
// cursor as the user had it (no shape is ever set), leave the alternate
// screen. Termios follows.
constexpr std::string_view kLeave = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view kLeavePushed = "\x1b[?2026l\x1b[<u\x1b[0m\x1b[?25h\x1b[?1049l";

/*** State shared with the signal handlers ***/

// Prepared before any handler is installed; handlers only read it, or set
// the sig_atomic_t flags, and call async-signal-safe functions.
struct Shared {
    termios saved{};
    termios raw{};
    volatile sig_atomic_t active = 0;   // a platform is open and its run not ended
    volatile sig_atomic_t inModes = 0;  // raw mode and the alternate screen are on
    volatile sig_atomic_t pushed = 0;   // the kitty mode was pushed
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    int wakeRead = -1;  // self-pipe: signals wake the poll in waitForInput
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

// Writes everything it can. Gives up on an error, or, with `patient` false
// (a signal handler, which cannot wait for ever), on a terminal that stays
// full; a patient writer waits as long as the terminal is there.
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
void restoreTerminal() {
    if (!g.inModes) return;
    writeRaw(g.pushed ? kLeavePushed : kLeave);
    ::tcsetattr(kIn, TCSANOW, &g.saved);
    g.inModes = 0;
}

// Async-signal-safe.
void enterModes() {
    ::tcsetattr(kIn, TCSANOW, &g.raw);
    writeRaw(g.pushed ? kEnterPushed : kEnter);
    g.inModes = 1;
}

void wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g.wakeWrite, &byte, 1);  // full pipe: a wake is pending anyway
}

// The terminal is gone: restore what can be restored and leave at once.
[[noreturn]] void hangUp() {
    restoreTerminal();
    ::_exit(1);
}

void onTerminate(int signal, siginfo_t* info, void*) {
    // A SIGHUP from the kernel (si_code > 0) is the terminal hanging up,
    // not a request from another process.
    bool hangup = signal == SIGHUP && info != nullptr && info->si_code > 0;
    restoreTerminal();
    ::_exit(hangup ? 1 : 128 + signal);
}

void onCrash(int signal) {
    restoreTerminal();
    // SA_RESETHAND put the default action back: the signal, raised again or
    // re-triggered by the faulting instruction, ends the process as usual.
    ::raise(signal);
}

void installStopHandler();

void onStop(int) {
    int savedErrno = errno;
    restoreTerminal();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, nullptr);
    ::raise(SIGTSTP);  // pending while this handler blocks it
    sigset_t unblock;
    ::sigemptyset(&unblock);
    ::sigaddset(&unblock, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);  // stops here until SIGCONT
    installStopHandler();
    // An orphaned process group is never stopped by SIGTSTP: then no SIGCONT
    // comes either, and the run goes on, so take the terminal back here.
    if (g.active && !g.inModes) {
        enterModes();
        g.continued = 1;
        wake();
    }
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    if (g.active && !g.inModes) enterModes();
    g.continued = 1;  // repaint: the screen is not ours any more
    wake();
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    g.resized = 1;
    wake();
    errno = savedErrno;
}

sigset_t handledSet() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int s : kHandled) ::sigaddset(&set, s);
    return set;
}

// Handlers run with the other terminal signals blocked, so a restore is
// never cut in half by another one.
void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handledSet();
    ::sigdelset(&action.sa_mask, SIGCONT);  // a stopped handler must see SIGCONT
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
    for (int s : kCrashSignals) install(s, onCrash, SA_RESETHAND | SA_ONSTACK);
    installStopHandler();
    install(SIGCONT, onContinue, SA_RESTART);
    install(SIGWINCH, onResize, SA_RESTART);
    install(SIGPIPE, SIG_IGN, 0);  // a closed terminal shows as a failed write instead
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(kHandled); ++i) ::sigaction(kHandled[i], &g_previous[i], nullptr);
}

KeyDecoder::Millis now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<KeyDecoder::Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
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
    mode.c_cc[VMIN] = 1;  // reads follow poll(), so they never wait; 0 bytes means hangup
    mode.c_cc[VTIME] = 0;
    return mode;
}

void complain(const char* what) {
    std::fprintf(stderr, "zelva03: %s\n", what);
}

constexpr int kFenceWaitMs = 100;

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
    platform->readSize();

    // No signal may find the modes half entered.
    sigset_t handled = handledSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &handled, &previous);
    installHandlers();
    g.active = 1;
    enterModes();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    platform->write(kQuery);
    return platform;
}

TerminalPlatform::~TerminalPlatform() {
    sigset_t handled = handledSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &handled, &previous);
    if (!ended_) restoreTerminal();  // left without endRun: at least give the terminal back
    g.active = 0;
    restoreHandlers();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::close(g.wakeRead);
    ::close(g.wakeWrite);
    g.wakeRead = g.wakeWrite = -1;
    g.open = false;
}

void TerminalPlatform::endRun(const ScreenGrid& grid, CursorPosition cursor) {
    if (ended_) return;
    waitForFence();
    sigset_t handled = handledSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &handled, &previous);
    write(g.pushed ? kLeavePushed : kLeave);
    // Drop keys typed and not read: under the kitty mode they are sequences
    // the shell would not understand.
    ::tcsetattr(kIn, TCSAFLUSH, &g.saved);
    g.inModes = 0;
    g.active = 0;
    ended_ = true;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    write(encoder_.finalPicture(grid, cursor, columns_));
}

// The answer to the start-up query can still be on its way if the run was
// short; read it here rather than leave it to the shell.
void TerminalPlatform::waitForFence() {
    KeyDecoder::Millis until = now() + kFenceWaitMs;
    while (decoder_.deviceAttributesReplies() == 0) {
        KeyDecoder::Millis left = until - now();
        if (left <= 0) return;
        pollfd in{kIn, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left)) > 0) pumpInput();
    }
}

/*** Output ***/

void TerminalPlatform::write(std::string_view bytes) {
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
}

bool TerminalPlatform::tooSmall() const {
    // A terminal that reports no size (0x0) is taken to be large enough.
    return rows_ > 0 && columns_ > 0 && (rows_ < kRows || columns_ < kColumns);
}

void TerminalPlatform::showNotice() {
    // The longest wording that fits on one line of this window, so even a
    // narrow one says both sizes.
    static constexpr const char* kWordings[] = {
        "zelva03 needs a terminal of at least %dx%d; this one is %dx%d.",
        "zelva03 needs %dx%d; this terminal is %dx%d.",
        "Needs %dx%d, has %dx%d",
        "%dx%d>%dx%d",
    };
    char frame[160] = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[H";
    const int head = static_cast<int>(std::strlen(frame));
    char* text = frame + head;
    const int room = static_cast<int>(sizeof frame) - head - 10;
    int size = 0;
    for (const char* wording : kWordings) {
        size = std::snprintf(text, static_cast<std::size_t>(room), wording, kColumns, kRows, columns_, rows_);
        if (size <= columns_) break;
    }
    size = std::clamp(size, 0, std::min(columns_, room - 1));  // one line, no wrap
    std::memcpy(text + size, "\x1b[?2026l", 8);
    write(std::string_view(frame, static_cast<std::size_t>(head + size + 8)));
    encoder_.invalidate();
    noticeShown_ = true;
}

void TerminalPlatform::repaint() {
    encoder_.invalidate();
    if (tooSmall()) {
        showNotice();
    } else if (presented_) {
        noticeShown_ = false;
        write(encoder_.update(latest_));
    } else if (noticeShown_) {
        write("\x1b[0m\x1b[2J");
        noticeShown_ = false;
    }
}

void TerminalPlatform::present(const ScreenGrid& grid) {
    if (ended_) return;
    latest_ = grid;
    presented_ = true;
    service();
    if (tooSmall()) {
        if (!noticeShown_) showNotice();
        return;
    }
    write(encoder_.update(grid));
}

void TerminalPlatform::beep() {
    if (!ended_) write("\a");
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

void TerminalPlatform::afterInput() {
    if (!g.pushed && decoder_.keyboardFlagsReplies() > 0) {
        g.pushed = 1;  // before the push: popping a mode never pushed is harmless
        write(kPush);
    }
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
            decoder_.expire(now());
            return;
        }
        if (!(in.revents & POLLIN)) hangUp();  // POLLHUP, POLLERR or POLLNVAL and nothing to read
        auto size = std::min(static_cast<std::size_t>(room), sizeof input_);
        ssize_t n = ::read(kIn, input_, size);
        if (n > 0) {
            decoder_.feed(std::string_view(input_, static_cast<std::size_t>(n)), now());
            afterInput();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            hangUp();  // end of file or EIO: the terminal is gone
        }
    }
}

std::optional<KeyEvent> TerminalPlatform::takeKey() {
    if (ended_) return std::nullopt;
    service();
    if (decoder_.queued() == 0) pumpInput();
    return decoder_.take();
}

void TerminalPlatform::waitForInput() {
    if (ended_) return;
    service();
    if (decoder_.queued() > 0) return;
    pollfd fds[2] = {{kIn, POLLIN, 0}, {g.wakeRead, POLLIN, 0}};
    int timeout = -1;  // nothing pending: sleep until something happens
    if (auto deadline = decoder_.deadline()) {
        timeout = static_cast<int>(std::clamp<KeyDecoder::Millis>(*deadline + 1 - now(), 0, 1000));
    }
    if (::poll(fds, 2, timeout) < 0) return;  // a signal: the caller polls again
    pumpInput();                              // reads, notices a hangup, or settles the ESC wait
    service();
}

}  // namespace zelva
