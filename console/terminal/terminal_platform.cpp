#include "console/terminal/terminal_platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "console/terminal/terminal_modes.hpp"
#include "console/terminal/terminal_probe.hpp"
#include "console/terminal/terminal_signals.hpp"

namespace zelva {
namespace {

using namespace terminal_signals;

constexpr int kOut = STDOUT_FILENO;

// The first frame waits this long for answers a local terminal gives at
// once, so it is drawn in the right form; the rest apply with a repaint.
constexpr std::int64_t kFirstFrameWaitMs = 2;
// Out of its modes (stopped, or in the background), the reader looks this
// often whether the terminal has become its own: the shell's fg of a
// running job sends no signal.
constexpr int kForegroundCheckMs = 250;
// Every full-screen program repaints on Ctrl-L: the way back from a screen
// cleared behind its back, and what dtach sends on reattaching.
constexpr KeyEvent kRepaintKey = withModifiers(kCtrl, 'l');

bool platformOpen = false;

void complain(std::string_view what) {
    std::fprintf(stderr, "zelva03: %.*s\n", static_cast<int>(what.size()), what.data());
}

// `path`, opened as a description of its own, if it is the same terminal as
// `fd`; else -1.
int openSameTerminal(int fd, const char* path, int access) {
    const int own = ::open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat opened {};
    struct stat given {};
    if (!::isatty(own) || ::fstat(own, &opened) != 0 || ::fstat(fd, &given) != 0 ||
        opened.st_rdev != given.st_rdev) {
        ::close(own);
        return -1;
    }
    return own;
}

// Whether `fd` is the controlling terminal.
bool controls(int fd) {
    return ::tcgetsid(fd) == ::getsid(0);
}

// The terminal opened again on a file description of its own, so that it
// can be non-blocking without the shell's standard input and output (which
// share ours) becoming so: by its name, else through /proc, else as the
// controlling terminal. -1 where none opens: another user's terminal, as
// after su, which the shell's description must then serve.
int openAgain(int fd, int access) {
    char path[256];
    if (::ttyname_r(fd, path, sizeof path) == 0) {
        if (const int own = openSameTerminal(fd, path, access); own >= 0) return own;
    }
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (const int own = openSameTerminal(fd, path, access); own >= 0) return own;
    // /dev/tty names no device of its own: it is the same terminal only
    // where `fd` is the controlling one. Standard output on another
    // terminal must not end up on standard input's.
    if (!controls(fd)) return -1;
    const int own = ::open("/dev/tty", access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0 && !::isatty(own)) {
        ::close(own);
        return -1;
    }
    return own;
}

// The parent of `pid`, as /proc tells it; -1 where it cannot be read.
pid_t parentOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char line[1024];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0) return -1;
    line[n] = '\0';
    // "pid (name) state parent ...": the name may hold spaces and parentheses.
    const char* name = std::strrchr(line, ')');
    char state = 0;
    int parent = -1;
    if (name == nullptr || std::sscanf(name + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

// Whether the reader's process group is orphaned: none of its members has
// a parent in another group of the same session, so no shell would
// continue a stopped job, and the kernel discards a stop key's stop. As a
// terminal emulator or a pty runner starts it (xterm -e), or a shell it
// runs without job control (tmux's sh -c). Followed up the reader's
// ancestors in its own group; where that cannot be told, it is not
// orphaned and stops as anywhere.
bool groupOrphaned() {
    const pid_t group = ::getpgrp();
    const pid_t session = ::getsid(0);
    pid_t parent = ::getppid();
    for (int depth = 0; depth < 64; ++depth) {
        if (parent <= 0) return true;  // outside the reader's process namespace, and so its session
        const pid_t parentGroup = ::getpgid(parent);
        if (parentGroup < 0) return false;
        if (parentGroup != group) return ::getsid(parent) != session;
        parent = parentOf(parent);
        if (parent < 0) return false;
    }
    return false;
}

// The key the terminal's suspend character (Ctrl-Z) reads as, if it has one.
std::optional<KeyEvent> suspendKey(const termios& mode) {
    if (mode.c_cc[VSUSP] == _POSIX_VDISABLE) return std::nullopt;
    KeyDecoder decoder;
    const char byte = static_cast<char>(mode.c_cc[VSUSP]);
    decoder.feed(std::string_view(&byte, 1), 0);
    decoder.expire(KeyDecoder::kEscapeTimeout + 1);
    return decoder.take();
}

// Frames may be written: the screen's modes, or those of the closing picture.
bool inOurModes() {
    return terminal.modes == kScreen || terminal.modes == kClosing;
}

// Into the modes for the first time, in the foreground. With the signals let
// through while it waits: a reader started in the background is stopped by
// the terminal until the shell's fg, and the shell's kill still ends it.
// The handlers find the modes left until the entry, which is made with them
// held back, so a stop at any instant leaves one screen entered or none.
bool takeTheTerminal(bool ownInput) {
    for (;;) {
        while (!inForeground()) {
            // tcdrain changes nothing, but in the background the terminal
            // stops the reader on it (SIGTTOU); an orphaned job gets EIO.
            if (::tcdrain(terminal.controlling) != 0 && errno != EINTR) return false;
            // Where SIGTTOU is ignored, nothing stops it: it looks again later.
            if (!inForeground()) ::poll(nullptr, 0, kForegroundCheckMs);
        }
        SignalsBlocked blocked;
        if (!inForeground()) continue;  // sent back to the background meanwhile
        // The settings as the shell hands them to its foreground job.
        if (::tcgetattr(kIn, &terminal.saved) != 0) return false;
        terminal.raw = rawMode(terminal.saved, ownInput);
        terminal.active = 1;
        return enterModes();
    }
}

}  // namespace

/*** Opening and closing ***/

std::unique_ptr<TerminalPlatform> TerminalPlatform::open() {
    if (!::isatty(kIn) || !::isatty(kOut)) {
        complain("standard input and output must be a terminal");
        return nullptr;
    }
    if (platformOpen) {
        complain("the terminal is in use already");
        return nullptr;
    }
    if (::tcgetattr(kIn, &terminal.saved) != 0) {
        complain("cannot read the terminal's settings");
        return nullptr;
    }
    int pipe[2];
    if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        complain("cannot create a pipe");
        return nullptr;
    }
    terminal.wakeRead = pipe[0];
    terminal.wakeWrite = pipe[1];
    // Job control applies where standard input or output is the
    // controlling terminal (both, as a rule); without one (setsid, su) the
    // reader is in the foreground for good.
    terminal.controlling = controls(kIn) ? kIn : controls(kOut) ? kOut : -1;
    const pid_t parentGroup = ::getpgid(::getppid());
    terminal.sessionGroup = terminal.controlling < 0 ? -1 : ::getsid(0);
    terminal.shellGroup = terminal.controlling < 0 || parentGroup == ::getpgrp() ? -1 : parentGroup;
    terminal.orphaned = terminal.controlling >= 0 && groupOrphaned();
    terminal.in = openAgain(kIn, O_RDONLY);
    terminal.out = openAgain(kOut, O_WRONLY);
    terminal.sharedOut = terminal.out < 0;
    if (terminal.sharedOut) terminal.out = kOut;
    const bool ownInput = terminal.in >= 0;
    if (!ownInput) terminal.in = kIn;
    terminal.modes = kLeft;
    terminal.closing = 0;
    terminal.pushed = 0;
    terminal.replies = kNotAsked;
    terminal.resized = 0;
    terminal.continued = 0;
    platformOpen = true;

    std::unique_ptr<TerminalPlatform> platform(new TerminalPlatform());
    platform->out_.reserve(ScreenEncoder::kMaxFrameBytes);
    {
        SignalsBlocked blocked;
        installHandlers();
    }
    if (!takeTheTerminal(ownInput)) {
        complain("cannot set the terminal's modes");
        return nullptr;  // the destructor puts the handlers back
    }
    // The suspend key is the controlling terminal's: typed on another
    // terminal, nothing of the shell's job control is in it. Where nothing
    // would continue a stopped reader, it is a key like any other.
    if (terminal.controlling == kIn) platform->suspendKey_ = suspendKey(terminal.saved);
    platform->readSize();
    platform->readTypedAhead();
    {
        SignalsBlocked blocked;
        terminal.queriesSentAt = nowMs();
        terminal.replies = kAsked;
    }
    platform->decoder_.expectCursorReports(probe::kCursorReports);
    platform->queue(probe::queries());
    platform->flush();
    return platform;
}

TerminalPlatform::~TerminalPlatform() {
    {
        SignalsBlocked blocked;
        if (!ended_) leaveModes(Leaving::MidFrame);  // left without endRun: at least give the terminal back
        terminal.active = 0;
        restoreHandlers();
    }
    if (!terminal.sharedOut) ::close(terminal.out);
    if (terminal.in != kIn) ::close(terminal.in);
    terminal.in = terminal.out = -1;
    ::close(terminal.wakeRead);
    ::close(terminal.wakeWrite);
    terminal.wakeRead = terminal.wakeWrite = -1;
    platformOpen = false;
}

void TerminalPlatform::endRun(const ScreenGrid& grid, CursorPosition cursor) {
    if (ended_) return;
    // The frames on their way go out whole, and the answers still due are
    // read, before the alternate screen is left; in the foreground only.
    const std::int64_t budget = terminal.queriesSentAt + kRepliesBudgetMs;
    for (;;) {
        actOnSignals();
        flush();
        while (decoder_.take()) {  // keys from now on are too late, and must not fill the queue
        }
        const std::int64_t left = terminal.replies == kAsked ? budget - nowMs() : 0;
        if (terminal.modes == kScreen && !outputWaiting() && !dirty_ && left <= 0) break;
        waitOnce(left > 0 ? static_cast<int>(left) : -1, true);
    }
    {
        SignalsBlocked blocked;
        // A window taller than the picture: see leaveScreenForClosing.
        leaveScreenForClosing(rows_ > kRows);
    }
    // The closing picture, written again whole if a stop cut it: the fg
    // takes raw mode back and the picture goes on from the current line.
    int writtenIn = -1;
    for (;;) {
        if (terminal.modes == kClosing && writtenIn != terminal.entries) {
            SignalsBlocked blocked;
            writtenIn = terminal.entries;
            out_.assign(encoder_.finalPicture(grid, cursor, columns_));
            sent_ = 0;
            outEntry_ = writtenIn;
        }
        flush();
        if (terminal.modes == kClosing && writtenIn == terminal.entries && !outputWaiting()) break;
        waitOnce(-1, false);
    }
    {
        SignalsBlocked blocked;
        leaveModes(Leaving::AfterFrame);
        terminal.active = 0;
        ended_ = true;
    }
}

// Reads what the terminal sends until the start-up queries' fence has come
// or `until`; the answers are applied as they come.
void TerminalPlatform::waitForReplies(std::int64_t until) {
    while (terminal.replies == kAsked) {
        const std::int64_t left = until - nowMs();
        if (left <= 0) return;
        waitOnce(static_cast<int>(left), true);
    }
}

// What the answers so far tell: a profile for the encoder (a repaint where
// the screen drawn is wrong under it), or a terminal that cannot show the
// issue.
void TerminalPlatform::applyReplies() {
    if (terminal.replies != kAsked) return;  // settled: nothing more will come
    const probe::Findings found = probe::read(decoder_.replies());
    if (found.verdict != probe::Verdict::Usable) refuse(probe::advice(found.verdict));
    if (!terminal.pushed && decoder_.replies().keyboardReplies > 0) {
        terminal.pushed = 1;  // before the push: popping a mode never pushed is harmless
        queue(modes::kPushKeyboard);
    }
    if (found.profile != encoder_.profile()) {
        encoder_.setProfile(found.profile);
        dirty_ = presented_;
    }
    if (found.complete) terminal.replies = kSettled;
}

void TerminalPlatform::refuse(std::string_view why) {
    {
        SignalsBlocked blocked;
        leaveModes(Leaving::MidFrame);
        terminal.active = 0;
        ended_ = true;
    }
    complain(why);
    std::_Exit(1);
}

/*** Output ***/

void TerminalPlatform::queue(std::string_view bytes) {
    // No need to hold the handlers back: flush looks again before writing.
    if (!inOurModes()) return;  // stopped or in the background: the repaint on return shows it
    // What is left from before the modes were last taken is void.
    if (outEntry_ != terminal.entries || sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
        outEntry_ = terminal.entries;
    }
    out_.append(bytes);
}

bool TerminalPlatform::outputWaiting() const {
    return sent_ < out_.size() && outEntry_ == terminal.entries && inOurModes();
}

void TerminalPlatform::flush() {
    if (sent_ == out_.size() && !dirty_) return;  // nothing to write, nothing to look at
    for (;;) {
        // With the handlers held back from the look to the write: a stop
        // that leaves the modes between the two would have the rest of its
        // frame written after the codes that leave. (Only SIGSTOP, which no
        // handler sees, can still come in between; the continue after it
        // takes the terminal back and repaints all.)
        SignalsBlocked blocked;
        if (outEntry_ != terminal.entries || !inOurModes() || !inForeground()) {
            out_.clear();  // abandoned: the screen is repainted whole once it is ours again
            sent_ = 0;
            outEntry_ = terminal.entries;
            if (!inOurModes() || !inForeground()) return;
        }
        if (sent_ == out_.size()) {
            out_.clear();
            sent_ = 0;
            if (!dirty_ || terminal.modes != kScreen) return;
            dirty_ = false;
            if (tooSmall()) return;
            out_.append(encoder_.update(latest_));
            if (out_.empty()) return;
        }
        const long n = writeSome(std::string_view(out_).substr(sent_), 0);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return;  // the terminal takes no more for now
        } else {
            hangUp();
        }
    }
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
    static constexpr std::string_view kSecondLine = "\r\n";
    FixedText<256> frame;
    const auto width = static_cast<std::size_t>(columns_);
    frame.add(modes::kBlankFrame);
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
    frame.add(modes::kFrameEnd);
    queue(frame.view());
    encoder_.invalidate();
    noticeShown_ = true;
}

void TerminalPlatform::repaint() {
    encoder_.invalidate();
    if (tooSmall()) {
        showNotice();
    } else if (presented_) {
        noticeShown_ = false;
        dirty_ = true;
    } else if (noticeShown_) {
        queue(modes::kClearInDefaults);
        noticeShown_ = false;
    }
}

void TerminalPlatform::present(const ScreenGrid& grid) {
    if (ended_) return;
    latest_ = grid;
    if (!presented_) {
        // Answers a local terminal gives at once decide the first frame's
        // form; no answer yet counts as none.
        waitForReplies(terminal.queriesSentAt + kFirstFrameWaitMs);
        applyReplies();
    }
    presented_ = true;
    actOnSignals();
    if (tooSmall()) {
        if (!noticeShown_) showNotice();
    } else {
        dirty_ = true;  // drawn now, or once the frame before has gone out
    }
    flush();
}

void TerminalPlatform::beep() {
    if (ended_) return;
    queue("\a");
    flush();
}

void TerminalPlatform::pause() {
    timespec left{0, 500'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/*** Input and events ***/

void TerminalPlatform::actOnSignals() {
    char sink[64];
    while (::read(terminal.wakeRead, sink, sizeof sink) > 0) {
    }
    if (!inOurModes()) {
        SignalsBlocked blocked;
        if (!inOurModes()) takeTerminalBack();  // brought to the foreground without a SIGCONT
    }
    bool repaintNow = false;
    if (terminal.continued) {
        terminal.continued = 0;
        repaintNow = true;
    }
    if (terminal.resized) {
        terminal.resized = 0;
        repaintNow = true;
    }
    if (repaintNow) {
        readSize();  // after clearing the flag: a later resize sets it again
        if (!terminal.closing) repaint();
    }
}

bool TerminalPlatform::keysMayBeTaken() const {
    return terminal.modes == kScreen && !outputWaiting();
}

void TerminalPlatform::waitOnce(int timeoutMs, bool input) {
    pollfd fds[2] = {{terminal.wakeRead, POLLIN, 0}, {-1, 0, 0}};
    if (outputWaiting()) {
        fds[1] = {terminal.out, POLLOUT, 0};
    } else if (input && keysMayBeTaken()) {
        fds[1] = {terminal.in, POLLIN, 0};
    }
    if (!inOurModes())
        timeoutMs = timeoutMs < 0 ? kForegroundCheckMs : std::min(timeoutMs, kForegroundCheckMs);
    ::poll(fds, 2, timeoutMs);                   // a signal ends it early: the caller looks again
    if (input && keysMayBeTaken()) pumpInput();  // reads, notices a hangup, or settles the ESC wait
    actOnSignals();
    flush();
}

void TerminalPlatform::readTypedAhead() {
    int pending = 0;
    const bool crToLf = (terminal.saved.c_iflag & ICRNL) && !(terminal.saved.c_iflag & IGNCR);
    if (crToLf && ::ioctl(kIn, FIONREAD, &pending) == 0) typedAhead_ = pending;
}

void TerminalPlatform::pumpInput() {
    for (int round = 0; round < 64; ++round) {
        int room = KeyDecoder::kQueueCapacity - decoder_.queued() - KeyDecoder::kMaxPendingKeys;
        if (room <= 0) return;
        pollfd in{terminal.in, POLLIN, 0};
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
        ssize_t n = ::read(terminal.in, input_, size);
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
    actOnSignals();
    flush();
    if (!keysMayBeTaken()) return std::nullopt;  // each key acts on a screen that is on show
    if (decoder_.queued() == 0) pumpInput();
    if (tooSmall()) {
        // Nothing may act on a screen no one sees: keys typed at the notice
        // are dropped, as it says.
        while (decoder_.take()) {
        }
        return std::nullopt;
    }
    const std::optional<KeyEvent> key = decoder_.take();
    if (key && key == suspendKey_) {
        // Where nothing would continue a stopped reader (an orphaned group,
        // and so it may have become since the start: its shell gone), the
        // suspend key is a key like any other.
        terminal.orphaned = groupOrphaned();
        if (!terminal.orphaned) {
            ::kill(0, SIGTSTP);  // as the terminal sends it, to the whole job; back here after the fg
            return std::nullopt;
        }
    }
    if (key == kRepaintKey) retakeTerminal();
    return key;
}

void TerminalPlatform::retakeTerminal() {
    {
        SignalsBlocked blocked;
        takeTerminalBack();
    }
    actOnSignals();  // the repaint
    flush();
}

void TerminalPlatform::waitForInput() {
    if (ended_) return;
    actOnSignals();
    flush();
    if (keysMayBeTaken() && decoder_.queued() > 0) return;
    int timeout = -1;  // nothing pending: sleep until something happens
    if (auto deadline = decoder_.deadline(); deadline && keysMayBeTaken()) {
        timeout = static_cast<int>(std::clamp<KeyDecoder::Millis>(*deadline + 1 - nowMs(), 0, 1000));
    }
    waitOnce(timeout, true);
}

}  // namespace zelva
