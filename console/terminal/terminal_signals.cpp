#include "console/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <iterator>

#include "console/terminal/terminal_probe.hpp"

namespace zelva::terminal_signals {

Shared shared;

namespace {

Shared& g = shared;

// Entered in this order and left in the reverse one. Bracketed paste is on
// so that pasted text arrives marked and is dropped, not read as keys; the
// cursor keeps the shape the user had (none is ever set).
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[?2004h";
constexpr std::string_view kLeaveScreen = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l";
// Taking back a terminal that was never left: the shell may have set its
// own modes meanwhile (readline turns bracketed paste off after a command
// line). The alternate screen without the cursor save of 1049, which would
// overwrite the one made on entering: the hand-back must restore that one.
// It begins with kCutShort: the terminal may hold the start of a glyph of a
// frame cut by the stop.
constexpr std::string_view kRetakeScreen = " \x1b[?1047h\x1b[?25l\x1b[?2004h";
// A frame cut short may end inside a glyph's UTF-8 bytes, and some
// terminals keep them across the codes that follow, turning the first
// glyph written after them into a replacement character: a space ends them
// where the cursor is, on a screen about to be left or repainted whole.
constexpr std::string_view kCutShort = " ";
constexpr std::string_view kPopKeyboard = "\x1b[<u";
// The closing picture cut short may have left a colour set.
constexpr std::string_view kResetPen = "\x1b[0m";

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

void say(std::string_view line) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

// Where the output is standard output itself (it could not be opened on its
// own), it is non-blocking only while the modes are on: the shell shares it.
void setOutputBlocking(bool blocking) {
    if (!g.sharedOut) return;
    const int flags = ::fcntl(g.out, F_GETFL);
    if (flags >= 0) ::fcntl(g.out, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Reads and drops what the terminal sends until the start-up queries'
// fence has come, or the replies' budget is spent.
void drainReplies() {
    if (g.replies != kAsked) return;
    const std::int64_t until = g.queriesSentAt + kRepliesBudgetMs;
    probe::FenceScanner fence;
    for (;;) {
        const std::int64_t left = until - nowMs();
        if (left <= 0) return;
        pollfd in{g.in, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(in.revents & POLLIN)) return;
        char bytes[256];
        const ssize_t n = ::read(g.in, bytes, sizeof bytes);
        if (n <= 0) return;
        if (fence.scan(std::string_view(bytes, static_cast<std::size_t>(n)))) {
            g.replies = kSettled;
            return;
        }
    }
}

void wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g.wakeWrite, &byte, 1);  // full pipe: a wake is pending anyway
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

void installStopHandler();

// The stop gives the terminal back first; the frame it cut is abandoned
// (the platform writes nothing of it after this), and the repaint on return
// draws the whole screen.
void onStop(int) {
    int savedErrno = errno;
    leaveModes(Leaving::MidFrame);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, nullptr);
    // A SIGCONT sent since the stop began (blocked here, so pending) calls
    // the stop off: raising SIGTSTP would throw it away and stop for good.
    // One sent between this look and the raise is lost that way: raising a
    // stop signal discards a pending SIGCONT, and no call stops a process
    // only if no continue is pending. Then the job stays stopped until the
    // shell's next fg or bg, which sends another.
    sigset_t pending;
    ::sigpending(&pending);
    if (!::sigismember(&pending, SIGCONT)) ::raise(SIGTSTP);  // pending while this handler blocks it
    // Stops here until SIGCONT, whose handler takes the terminal back. The
    // terminate signals are let through too: the shell's kill of a stopped
    // job is SIGTERM and then SIGCONT.
    sigset_t unblock;
    ::sigemptyset(&unblock);
    ::sigaddset(&unblock, SIGTSTP);
    ::sigaddset(&unblock, SIGCONT);
    for (int s : kTerminateSignals) ::sigaddset(&unblock, s);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    installStopHandler();
    // An orphaned process group is never stopped by SIGTSTP: then no SIGCONT
    // comes either, and the run goes on.
    if (g.modes == kLeft) takeTerminalBack();
    errno = savedErrno;
}

// Every continue in the foreground takes the terminal again, whatever the
// modes are believed to be: after a SIGSTOP, which no handler sees, the
// shell has put its own settings back by the time it continues the job (and
// may have written on the screen), so the remembered state is wrong. Setting
// a mode that is on already is harmless. Continued in the background, the
// terminal is the shell's: nothing is written until the fg.
void onContinue(int) {
    int savedErrno = errno;
    if (g.active && g.entering) {
        g.continued = 1;  // the entry under way finishes in the foreground
    } else if (g.active && inForeground()) {
        enterModes();
        g.continued = 1;
        wake();
    } else if (g.active && g.modes != kLeft) {
        g.modes = kLost;
    }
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

}  // namespace

SignalsBlocked::SignalsBlocked() {
    const sigset_t handled = handledSet();
    ::sigprocmask(SIG_BLOCK, &handled, &previous_);
}

SignalsBlocked::~SignalsBlocked() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

std::int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool writeAll(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int stalls = 0;
    while (left > 0) {
        ssize_t n = ::write(g.out, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && ++stalls < 20) {
            pollfd out{g.out, POLLOUT, 0};
            if (::poll(&out, 1, 100) < 0 && errno != EINTR) return false;
            if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool inForeground() {
    return ::tcgetpgrp(kIn) == ::getpgrp();
}

bool enterModes() {
    const bool wasLeft = g.modes == kLeft;  // else the terminal may still be on our screen
    g.entering = 1;
    g.modes = g.closing ? kClosing : kScreen;  // first: a signal from here on restores what was entered
    g.entries = g.entries + 1;
    // A reader in the background is stopped here until the shell's fg; the
    // SIGCONT that resumes it interrupts the call.
    while (::tcsetattr(kIn, TCSANOW, &g.raw) != 0) {
        if (errno != EINTR) {
            g.entering = 0;
            return false;
        }
    }
    g.entering = 0;
    setOutputBlocking(false);
    if (g.closing) return true;
    if (wasLeft) {
        writeAll(kEnterScreen);
        if (g.pushed) writeAll(kPushKeyboard);
    } else {
        writeAll(kRetakeScreen);
    }
    return true;
}

void leaveModes(Leaving how) {
    const sig_atomic_t was = g.modes;
    if (was == kLeft) return;
    g.modes = kLeft;
    if (was != kLost && inForeground()) {  // else the shell has the terminal as it wants it
        FixedText<64> codes;
        if (was == kClosing) {
            if (how == Leaving::MidFrame) codes.add(kResetPen);
        } else {
            if (how == Leaving::MidFrame) {
                codes.add(kCutShort);
                codes.add(kEndFrame);
            }
            if (g.pushed) codes.add(kPopKeyboard);
            codes.add(kLeaveScreen);
        }
        writeAll(codes.view());
        drainReplies();
        if (::tcsetattr(kIn, TCSANOW, &g.saved) != 0) {
            say("zelva03: could not restore the terminal's settings (the command reset will)\n");
        }
        ::tcflush(kIn, TCIFLUSH);
    }
    setOutputBlocking(true);
}

void leaveScreenForClosing() {
    if (g.modes != kScreen) return;
    FixedText<64> codes;
    if (g.pushed) codes.add(kPopKeyboard);
    codes.add(kLeaveScreen);
    writeAll(codes.view());
    g.closing = 1;
    g.modes = kClosing;
}

void takeTerminalBack() {
    if (!g.active || !inForeground()) return;
    enterModes();
    g.continued = 1;  // repaint: the screen is not ours any more
    wake();
}

void hangUp() {
    leaveModes(Leaving::MidFrame);
    ::_exit(1);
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
    // Not restarted: these two must end the platform's wait at once, so the
    // repaint comes without waiting for a key.
    install(SIGCONT, onContinue, 0);
    install(SIGWINCH, onResize, 0);
    install(SIGPIPE, SIG_IGN, 0);  // a closed terminal shows as a failed write instead
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(kHandled); ++i) ::sigaction(kHandled[i], &g_previous[i], nullptr);
}

termios rawMode(termios mode, bool ownInput) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK                   // a break arrives as a 0 byte ...
                                           | BRKINT                 // ... and raises no SIGINT
                                           | PARMRK                 // no parity marks in the byte stream
                                           | ISTRIP                 // keep the eighth bit: UTF-8
                                           | INLCR | IGNCR | ICRNL  // CR is Enter (13), LF is Ctrl-J (10)
                                           | IXON);       // Ctrl-S and Ctrl-Q are keys, not flow control
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);        // bytes go out as written: every move is explicit
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL  // typed keys are not shown
                                           | ICANON       // bytes arrive at once, not by lines
                                           | ISIG         // Ctrl-C, Ctrl-Z, Ctrl-\ are keys (the platform
                                                          // suspends on the suspend key itself)
                                           | IEXTEN);     // Ctrl-V and Ctrl-O are keys too
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;  // eight-bit bytes, no parity
    // Reads never wait: they follow poll(), but a byte it announced can be
    // gone by the read (dropped by a stop in between, or taken by another
    // reader of the terminal), and a read that waited would hold up the
    // repaint after a continue until the next key. On a non-blocking input
    // of its own that holds with the usual one byte at a time (by which
    // dtach knows a program it may send Ctrl-L on reattaching); else no
    // byte at all.
    mode.c_cc[VMIN] = ownInput ? 1 : 0;
    mode.c_cc[VTIME] = 0;
    return mode;
}

}  // namespace zelva::terminal_signals
