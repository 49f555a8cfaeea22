#include "console/terminal/terminal_signals.hpp"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <iterator>

#include "console/terminal/terminal_modes.hpp"
#include "console/terminal/terminal_probe.hpp"

namespace zelva::terminal_signals {

TerminalState terminal;

namespace {

using namespace modes;

// How long writeAll waits each time the terminal takes nothing, and how
// often before it gives up.
constexpr int kStallMs = 100;
constexpr int kMaxStalls = 20;
// Ended while another job holds the terminal, the reader looks this often
// whether the shell has it back.
constexpr int kShellCheckMs = 250;

constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kHandled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH,
                            SIGSEGV, SIGBUS, SIGFPE, SIGILL,  SIGABRT, SIGPIPE};
struct sigaction previousActions[std::size(kHandled)];
alignas(16) char crashStack[64 * 1024];  // crash handlers run here, so a blown stack still restores

sigset_t handledSet() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int s : kHandled) ::sigaddset(&set, s);
    return set;
}

void say(std::string_view line) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

// Reads and drops what the terminal sends until the start-up queries'
// fence has come, or the replies' budget is spent.
void drainReplies() {
    if (terminal.replies != kAsked) return;
    const std::int64_t until = terminal.queriesSentAt + kRepliesBudgetMs;
    probe::FenceScanner fence;
    for (;;) {
        const std::int64_t left = until - nowMs();
        if (left <= 0) return;
        pollfd in{terminal.in, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(in.revents & POLLIN)) return;
        char bytes[256];
        const ssize_t n = ::read(terminal.in, bytes, sizeof bytes);
        if (n <= 0) return;
        if (fence.scan(std::string_view(bytes, static_cast<std::size_t>(n)))) {
            terminal.replies = kSettled;
            return;
        }
    }
}

void wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n =
        ::write(terminal.wakeWrite, &byte, 1);  // full pipe: a wake is pending anyway
}

// The signal's default action back, for raising it again.
void takeDefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
}

void onTerminate(int signal, siginfo_t* info, void*) {
    // A SIGHUP from the kernel (si_code > 0) is the terminal hanging up,
    // not a request from another process.
    const bool hangup = signal == SIGHUP && info != nullptr && info->si_code > 0;
    // Its modes may still stand on a terminal another job holds now (the
    // reader was stopped by SIGSTOP, or sent to the background, and killed
    // from elsewhere): nothing is written on that job's screen, and the
    // modes are left once the shell has the terminal back, which is when
    // the user sees it again.
    if (!hangup) {
        while (terminal.modes != kLeft && terminalHolder() == Holder::OtherJob)
            ::poll(nullptr, 0, kShellCheckMs);
    }
    leaveModes(Leaving::MidFrame);
    if (hangup) ::_exit(1);
    // Ended by the signal itself, as the parent's wait should see it: its
    // default action back, and the signal let through.
    takeDefaultAction(signal);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached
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
    // In an orphaned group the stop would be discarded: leaving the modes
    // would only flicker the screen.
    if (terminal.orphaned) return;
    int savedErrno = errno;
    leaveModes(Leaving::MidFrame);
    takeDefaultAction(SIGTSTP);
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
    // job is SIGTERM and then SIGCONT. Then they are held back again, so no
    // continue takes the terminal in the middle of the look below.
    sigset_t letThrough;
    ::sigemptyset(&letThrough);
    ::sigaddset(&letThrough, SIGTSTP);
    ::sigaddset(&letThrough, SIGCONT);
    for (int s : kTerminateSignals) ::sigaddset(&letThrough, s);
    ::sigprocmask(SIG_UNBLOCK, &letThrough, nullptr);
    ::sigprocmask(SIG_BLOCK, &letThrough, nullptr);
    installStopHandler();
    // An orphaned process group is never stopped by SIGTSTP: then no SIGCONT
    // comes either, and the run goes on.
    if (terminal.modes == kLeft) takeTerminalBack();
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
    if (terminal.active && inForeground()) {
        takeTerminalBack();
    } else if (terminal.active && terminal.modes != kLeft) {
        terminal.modes = kLost;
    }
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    terminal.resized = 1;
    wake();
    errno = savedErrno;
}

// Each handler runs with every handled signal held back, so a restore is
// never cut in half by another one. (The stop handler lets some through
// while it is stopped; a SIGCONT still resumes a process stopped with it
// blocked.)
void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handledSet();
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

long writeSome(std::string_view bytes, int waitMs) {
    // The shared output blocks: a write goes out only once the terminal says
    // it takes some, and one piece at a time.
    if (terminal.sharedOut || waitMs > 0) {
        pollfd out{terminal.out, POLLOUT, 0};
        const int ready = ::poll(&out, 1, waitMs);
        if (ready < 0) return errno == EINTR ? 0 : -1;
        if (ready == 0) return 0;
        if (!(out.revents & POLLOUT)) return -1;  // POLLERR, POLLHUP or POLLNVAL
    }
    const std::size_t size = terminal.sharedOut ? std::min(bytes.size(), kPieceBytes) : bytes.size();
    const ssize_t n = ::write(terminal.out, bytes.data(), size);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return n;
}

bool writeAll(std::string_view bytes) {
    int stalls = 0;
    while (!bytes.empty()) {
        const long n = writeSome(bytes, stalls > 0 ? kStallMs : 0);
        if (n < 0 || (n == 0 && ++stalls == kMaxStalls)) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool inForeground() {
    return terminal.controlling < 0 || ::tcgetpgrp(terminal.controlling) == ::getpgrp();
}

Holder terminalHolder() {
    if (terminal.controlling < 0) return Holder::Reader;
    const pid_t group = ::tcgetpgrp(terminal.controlling);
    if (group == ::getpgrp()) return Holder::Reader;
    if (group < 0) return Holder::Nobody;
    if (group == terminal.sessionGroup || group == terminal.shellGroup) return Holder::Shell;
    return Holder::OtherJob;
}

bool enterModes() {
    const sig_atomic_t was = terminal.modes;
    // With the handled signals held back, the terminal could stop a reader
    // in the background here and keep it stopped past the shell's kill: the
    // platform comes here only in the foreground.
    while (::tcsetattr(kIn, TCSANOW, &terminal.raw) != 0) {
        if (errno != EINTR) return false;
    }
    terminal.modes = terminal.closing ? kClosing : kScreen;
    terminal.entries = terminal.entries + 1;
    if (terminal.closing) return true;
    FixedText<64> codes;
    if (was == kLeft) {
        codes.add(kEnterScreen);
        if (terminal.pushed) codes.add(kPushKeyboard);
    } else {
        codes.add(kRetakeScreen);
        if (terminal.pushed) codes.add(kSetKeyboard);
    }
    writeAll(codes.view());
    return true;
}

void leaveModes(Leaving how) {
    const sig_atomic_t was = terminal.modes;
    if (was == kLeft) return;
    const Holder holder = terminalHolder();
    if (holder == Holder::OtherJob || holder == Holder::Nobody) {
        terminal.modes = kLost;  // nothing on another job's screen
        return;
    }
    terminal.modes = kLeft;
    // Lost modes were never left: after a SIGSTOP the terminal still shows
    // the alternate screen, or the closing picture's colours.
    const bool closing = was == kClosing || (was == kLost && terminal.closing);
    FixedText<64> codes;
    if (closing) {
        if (how == Leaving::MidFrame)
            codes.add(kResetPen);  // the closing picture cut short may have left a colour
    } else {
        if (how == Leaving::MidFrame) codes.add(kEndCutFrame);
        if (terminal.pushed) codes.add(kPopKeyboard);
        codes.add(kLeaveScreen);
    }
    if (holder == Holder::Shell) {
        // The shell reads its commands in settings of its own, and answers
        // and keys are its: only the screen's modes go. SIGTTOU held back,
        // so a terminal set to stop background writers (stty tostop) lets
        // the codes through rather than stopping a reader on its way out.
        sigset_t ttou;
        sigset_t previous;
        ::sigemptyset(&ttou);
        ::sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &previous);
        writeAll(codes.view());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    writeAll(codes.view());
    drainReplies();
    if (::tcsetattr(kIn, TCSANOW, &terminal.saved) != 0) {
        say("zelva03: could not restore the terminal's settings (the command reset will)\n");
    }
    ::tcflush(kIn, TCIFLUSH);
}

void leaveScreenForClosing(bool homeFirst) {
    if (terminal.modes != kScreen) return;
    FixedText<64> codes;
    if (homeFirst) codes.add(kHome);
    if (terminal.pushed) codes.add(kPopKeyboard);
    codes.add(kLeaveScreen);
    writeAll(codes.view());
    terminal.closing = 1;
    terminal.modes = kClosing;
}

void takeTerminalBack() {
    if (!terminal.active || !inForeground()) return;
    enterModes();
    terminal.continued = 1;  // repaint: the screen is not ours any more
    wake();
}

void hangUp() {
    const sigset_t handled = handledSet();
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);  // nothing else runs on the way out
    leaveModes(Leaving::MidFrame);
    ::_exit(1);
}

void installHandlers() {
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
        ::sigaction(kHandled[i], nullptr, &previousActions[i]);

    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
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
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
        ::sigaction(kHandled[i], &previousActions[i], nullptr);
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
