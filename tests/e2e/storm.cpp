// The fault storm: the real program on a pseudo-terminal for STORM_SECONDS
// (60 by default) of random keys and bytes, bursts of up to 1 MB, window
// sizes from 0x0 to 500x200, stops and continues (SIGSTOP among them, after
// which the shell's modes are put back and the shell writes on the screen,
// as a shell does), some of them while it is stuck writing a frame nobody
// reads, and output stalls: the terminal reads nothing for a while, and the
// program must wait on it without spinning. Every few seconds, and at the end,
// the storm calms down and checks the program: steered to a page chosen at
// random, the screen must be the console model's page cell for cell, and
// waiting for a key must cost no CPU. A crash, a sanitizer report, a hang or
// any other end than the reader's own fails it.
//
// The leave key is never typed (the random bytes have none); Enter on the
// final page, or a leave key the random bytes spell another way, ends the
// run as the reader should: such an end must hand the terminal back with
// status 0, and the storm goes on with a new run.
//
// Run by scripts/storm.sh on the sanitizer build; not part of ctest.
// STORM_SEED repeats a storm; each run prints the one it used.

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/model_reading.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxBurst = 1 << 20;
constexpr int kCheckEverySeconds = 15;
// A slice of input not taken for this long, with the program running, is a
// hang: it reads far faster than that even while it draws.
constexpr int kHangMs = 20'000;

// Enter and Esc (in a form no other key shares) come as often as each
// other, so the page walks both ways; the rest are keys that act on
// nothing, sequences cut short, stray answers and pastes that hold Enter
// and the leave key.
const std::vector<std::string> kKeys = {
    "\r",
    "\x1b[27u",
    "\r",
    "\x1b[27u",
    "x",
    "Z",
    "5",
    " ",
    "\t",
    "\x7f",
    "\x08",
    "\x01",
    "\x1a",
    "\x03",
    "\x1c",
    "\x1b[A",
    "\x1b[1;5C",
    "\x1bOP",
    "\x1b[15~",
    "\x1b[24;2~",
    "\x1b[5~",
    "\x1bx",
    "\x1b\x1b[A",
    "\xc3\xa9",
    "\xe2\x94\x80",
    "\xf0\x9f\x98\x80",
    "\x1b[97;5u",
    "\x1b",
    "\x1b[",
    "\x1b[1;",
    "\xc3",
    "\x1b[?1;2c",
    "\x1b[12;40R",
    "\x1b[200~\r`\r\x1b[201~",
    "\x1b[200~",
    "\x1b[201~",
    "\x1bO",
    "\x1b[[A",
    "\x1b[?2026;2$y",
};

struct Figures {
    int runs = 1;
    int ownEnds = 0;  // ended by the reader itself: Enter on the final page
    int checks = 0;
    long long bytes = 0;
    int bursts = 0;
    std::size_t largestBurst = 0;
    int keyBatches = 0;
    int pastes = 0;
    int resizes = 0;
    int stops = 0;
    int sigstops = 0;  // of those, SIGSTOPs after which the shell took the terminal
    int continues = 0;
    int stalls = 0;
    int suspends = 0;    // stopped by a Ctrl-Z typed
    long idleTicks = 0;  // the most any check saw
};

int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

class Storm {
public:
    Storm(unsigned seed, fs::path reports) : random_(seed), reports_(std::move(reports)) {}
    bool begin() { return start(); }

    // One random fault; false once the run failed.
    bool step();
    // Calms the storm down and checks the screen against the model.
    bool check();
    // Ends the run with the leave key.
    bool finish();

    const Figures& figures() const { return figures_; }
    std::string recent() const {
        std::string text;
        for (const std::string& action : recent_) text += action + "; ";
        return text;
    }

private:
    // A new run, stormed once its title is up. The terminal's cooked mode
    // has no signal keys, flow control or echo: what is typed while the
    // program has handed the terminal back (stopped, or ending by itself)
    // would be the shell's to act on, a Ctrl-C there the end of the run.
    bool start() {
        run_ = std::make_unique<PtyRun>(Options{.spawn = Spawn::JobControl, .quietCookedMode = true});
        if (auto shown = run_->waitShows(modelTitle()); !shown)
            return fail("no title: " + std::string(shown.message()));
        return true;
    }
    void note(std::string action) {
        recent_.push_back(std::move(action));
        if (recent_.size() > 12) recent_.pop_front();
    }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // Types `bytes`, however long the program takes to read them while it
    // runs. False on a hang or an end that is not the reader's own.
    bool type(const std::string& bytes);
    // Random bytes of any value but the leave key and Enter.
    std::string randomBytes(std::size_t size);
    void resize();
    // False if it never takes the terminal back.
    bool stopAndContinue();
    // The terminal reads nothing for a while; false if the program spins.
    bool stall();
    // A Ctrl-Z among the keys stops the reader, as it would any program:
    // the fg that a shell's user would type.
    void continueIfSuspended() {
        if (!run_->stopped()) return;
        ::kill(run_->job(), SIGCONT);
        ++figures_.suspends;
        note("suspended by Ctrl-Z; SIGCONT");
    }
    bool inRawMode() const { return !(run_->termiosNow().c_lflag & ICANON); }
    int uniform(int low, std::size_t high) { return uniform(low, static_cast<int>(high)); }
    // After the run has ended: true, with a new run, if the reader ended it
    // itself and gave the terminal back.
    bool endedByItself();
    bool reportsWritten() const;
    bool fail(const std::string& what) {
        ADD_FAILURE() << what << "\nlast actions: " << recent();
        return false;
    }

    std::mt19937 random_;
    fs::path reports_;
    std::unique_ptr<PtyRun> run_;
    Figures figures_;
    std::deque<std::string> recent_;
    bool holding_ = false;  // output left unread between actions
};

std::string Storm::randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random_() & 0xFF);
        if (c == '`' || c == '\r') c = 'q';
    }
    return bytes;
}

bool Storm::type(const std::string& bytes) {
    figures_.bytes += static_cast<long long>(bytes.size());
    std::size_t at = 0;
    auto progress = Clock::now();
    while (at < bytes.size()) {
        at += run_->sendWhileReading(std::string_view(bytes).substr(at), 200);
        if (run_->exited()) return endedByItself();
        continueIfSuspended();
        if (at < bytes.size() && Clock::now() - progress > std::chrono::milliseconds(kHangMs)) {
            return fail("hang: input not read for " + std::to_string(kHangMs) +
                        " ms, blocked in system call " + std::to_string(run_->blockedIn()));
        }
        progress = at < bytes.size() ? progress : Clock::now();
    }
    return true;
}

void Storm::resize() {
    int rows = uniform(0, 200);
    int columns = uniform(0, 500);
    if (chance(0.2)) rows = columns = 0;
    if (chance(0.3)) {
        rows = 25;
        columns = 80;
    }
    run_->resize(rows, columns);
    if (chance(0.2)) ::kill(run_->job(), SIGWINCH);  // a resize to the same size
    ++figures_.resizes;
    note("resize " + std::to_string(columns) + "x" + std::to_string(rows));
}

bool Storm::stopAndContinue() {
    // SIGSTOP leaves the terminal's modes as they are; SIGTSTP gives them
    // back first, and is continued only once stopped, as a shell does (a
    // continue right behind it is a pty test of its own).
    const int stop = chance(0.6) ? SIGTSTP : SIGSTOP;
    ::kill(run_->job(), stop);
    ++figures_.stops;
    note(stop == SIGTSTP ? "SIGTSTP" : "SIGSTOP");
    if (stop == SIGTSTP || chance(0.7)) {
        const auto until = Clock::now() + std::chrono::milliseconds(kHangMs);
        while (!run_->stopped() && !run_->exited() && Clock::now() < until) run_->drain(1);
        if (!run_->stopped() && !run_->exited()) return fail("hang: never stopped");
        // Stopped without a word by SIGSTOP: the shell puts its own modes
        // back and writes on the screen; the continue must retake both.
        if (stop == SIGSTOP && run_->stopped() && chance(0.7)) {
            run_->actAsTheShell("\r\n[1]+  Stopped                 zelva03\r\n$ fg\r\n");
            ++figures_.sigstops;
            note("the shell's modes and text");
        }
    }
    if (chance(0.3)) resize();
    if (chance(0.3)) run_->sendWhileReading(kKeys[static_cast<std::size_t>(uniform(0, kKeys.size() - 1))], 5);
    run_->drain(uniform(0, 30));
    ::kill(run_->job(), SIGCONT);
    ++figures_.continues;
    note("SIGCONT");
    // Nothing more is typed until it is back in its modes and waiting.
    const auto until = Clock::now() + std::chrono::milliseconds(kHangMs);
    auto back = [&] { return !run_->stopped() && inRawMode() && run_->blockedIn() == SYS_poll; };
    while (!back() && !run_->exited() && Clock::now() < until) {
        run_->drain(1);
        continueIfSuspended();  // a Ctrl-Z typed before the stop, read after the continue
    }
    return back() || run_->exited() ||
           fail("hang: not back in its modes and waiting after SIGCONT (stopped " +
                std::to_string(run_->stopped()) + ", raw " + std::to_string(inRawMode()) +
                ", in system call " + std::to_string(run_->blockedIn()) + ")");
}

bool Storm::stall() {
    const int ms = uniform(150, 1500);
    ++figures_.stalls;
    note("stall " + std::to_string(ms) + " ms");
    // Keys come meanwhile, and maybe a resize: they wait with the frame.
    if (chance(0.5)) run_->send(kKeys[static_cast<std::size_t>(uniform(0, kKeys.size() - 1))]);
    if (chance(0.3)) resize();
    ::usleep(100'000);  // what it had to do before the terminal filled
    const long before = run_->cpuTicks();
    ::usleep(static_cast<useconds_t>(ms - 100) * 1000);
    const long used = run_->cpuTicks() - before;
    figures_.idleTicks = std::max(figures_.idleTicks, used);
    if (used > kIdleTicks && !run_->exited()) {
        return fail("busy while the terminal read nothing: " + std::to_string(used) + " clock ticks in " +
                    std::to_string(ms - 100) + " ms, in system call " + std::to_string(run_->blockedIn()));
    }
    return true;
}

bool Storm::step() {
    const int pick = uniform(0, 99);
    if (pick < 35) {
        std::string keys;
        for (int i = uniform(1, 40); i > 0; --i) {
            keys += kKeys[static_cast<std::size_t>(uniform(0, kKeys.size() - 1))];
        }
        ++figures_.keyBatches;
        note("keys");
        if (!type(keys)) return false;
    } else if (pick < 45) {
        // Sizes spread evenly over their logarithm: many small, some of 1 MB.
        const auto size = static_cast<std::size_t>(
            std::exp2(std::uniform_real_distribution<double>(4, std::log2(double(kMaxBurst)))(random_)));
        ++figures_.bursts;
        figures_.largestBurst = std::max(figures_.largestBurst, size);
        note("burst " + std::to_string(size));
        if (!type(randomBytes(size))) return false;
    } else if (pick < 50) {
        // A paste of anything, Enter and the leave key included; now and
        // then its end mark never comes.
        std::string paste = "\x1b[200~" + randomBytes(static_cast<std::size_t>(uniform(1, 5000)));
        for (char& c : paste) {
            if (chance(0.01)) c = chance(0.5) ? '`' : '\r';
        }
        if (!chance(0.1)) paste += "\x1b[201~";
        ++figures_.pastes;
        note("paste");
        if (!type(paste)) return false;
    } else if (pick < 70) {
        resize();
    } else if (pick < 80) {
        if (!stopAndContinue()) return false;
    } else if (pick < 84) {
        ::kill(run_->job(), SIGCONT);  // a continue with no stop before it
        ++figures_.continues;
        note("SIGCONT alone");
    } else if (pick < 90) {
        holding_ = !holding_;
        note(holding_ ? "hold output" : "read output");
    } else if (pick < 93) {
        if (!stall()) return false;
    } else {
        run_->drain(uniform(0, 50));
        note("pause");
    }
    if (!holding_) run_->drain(0);
    if (run_->exited()) return endedByItself();
    return !reportsWritten() || fail("a sanitizer report was written");
}

bool Storm::endedByItself() {
    const auto status = run_->exited();
    if (!exitedWith(status, 0)) {
        std::string how = WIFSIGNALED(*status) ? "killed by signal " + std::to_string(WTERMSIG(*status))
                                               : "exit status " + std::to_string(WEXITSTATUS(*status));
        return fail("the run ended by itself: " + how);
    }
    if (!sameTermios(run_->termiosNow(), run_->termiosBefore())) {
        return fail("the reader ended without restoring the terminal");
    }
    ++figures_.ownEnds;
    ++figures_.runs;
    note("ended by the reader; new run");
    return start();
}

bool Storm::reportsWritten() const {
    return fs::exists(reports_) && !fs::is_empty(reports_);
}

bool Storm::check() {
    ++figures_.checks;
    note("check");
    holding_ = false;
    ::kill(run_->job(), SIGCONT);
    run_->resize(25, 80);
    // Until everything typed is read, and a paste left open has timed out.
    const auto until = Clock::now() + std::chrono::milliseconds(kHangMs);
    while (run_->unreadInput() > 0 && Clock::now() < until) {
        run_->drain(10);
        continueIfSuspended();
    }
    if (run_->unreadInput() > 0) return fail("hang: the input typed is never read");
    // Until the keys read are acted on too: a Ctrl-Z among them stops the
    // reader, and the stop drops what is typed and not read, as any stop.
    for (const auto end = Clock::now() + std::chrono::milliseconds(1200); Clock::now() < end;) {
        run_->drain(10);
        continueIfSuspended();
    }
    if (run_->exited()) {
        // The last keys ended the run: check a fresh one instead, after a
        // few keys of its own.
        if (!endedByItself()) return false;
        if (!type("x")) return false;
    }

    // From anywhere to page 1 (the first Esc leaves the title, if it is
    // still there), then to a page chosen at random.
    const int page = uniform(1, 54);
    std::string steer;
    for (int i = 0; i < 60; ++i) steer += "\x1b[27u";
    steer += std::string(static_cast<std::size_t>(page - 1), '\r');
    if (!type(steer)) return false;
    const ScreenGrid want = modelPage(page);
    // The keys the reader has read and not yet acted on may hold a Ctrl-Z.
    const auto shownBy = Clock::now() + std::chrono::milliseconds(kHangMs);
    while (!run_->vt().shows(want) && Clock::now() < shownBy) {
        run_->drain(20);
        continueIfSuspended();
    }
    if (auto shown = run_->vt().shows(want); !shown) {
        return fail("after the storm, page " + std::to_string(page) +
                    " is not the model's: " + shown.message());
    }
    run_->drain(300);
    if (auto shown = run_->vt().shows(want); !shown) {
        return fail("drawn over after settling: " + std::string(shown.message()));
    }
    const long ticks = run_->idleTicks();
    figures_.idleTicks = std::max(figures_.idleTicks, ticks);
    if (ticks > kIdleTicks)
        return fail("busy while idle: " + std::to_string(ticks) + " clock ticks in 600 ms");
    if (run_->exited()) return fail("the run ended during the check");
    return !reportsWritten() || fail("a sanitizer report was written");
}

bool Storm::finish() {
    leaveAndCheckRestored(*run_);
    return !::testing::Test::HasFailure() && (!reportsWritten() || fail("a sanitizer report was written"));
}

TEST(Storm, TheReaderSurvivesAndDrawsThePageAfterwards) {
    const int seconds = envInt("STORM_SECONDS", 60);
    const auto seed =
        static_cast<unsigned>(envInt("STORM_SEED", static_cast<int>(std::random_device{}() >> 1)));
    std::cout << "storm: " << seconds << " s, STORM_SEED=" << seed << std::endl;

    // Sanitizer reports go to files, not to the terminal the storm reads.
    const fs::path reports = fs::temp_directory_path() / ("zelva-storm-" + std::to_string(::getpid()));
    fs::create_directories(reports);
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* before = std::getenv(variable);
        std::string options = (before && *before ? std::string(before) + ":" : "") +
                              "log_path=" + (reports / (std::string(variable) + ".log")).string();
        ::setenv(variable, options.c_str(), 1);
    }

    Storm storm(seed, reports);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto nextCheck = start + std::chrono::seconds(kCheckEverySeconds);
    bool ok = storm.begin();
    while (ok && Clock::now() < end) {
        ok = storm.step();
        if (ok && Clock::now() >= nextCheck) {
            ok = storm.check();
            nextCheck = Clock::now() + std::chrono::seconds(kCheckEverySeconds);
        }
    }
    ok = ok && storm.check() && storm.finish();
    for (const auto& report : fs::directory_iterator(reports)) {
        ADD_FAILURE() << "sanitizer report " << report.path();
        std::cout << std::ifstream(report.path()).rdbuf() << std::endl;
        ok = false;
    }
    if (ok) fs::remove_all(reports);

    const Figures& f = storm.figures();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "storm: " << took << " s, " << f.bytes << " bytes typed (" << f.keyBatches
              << " key batches, " << f.bursts << " bursts up to " << f.largestBurst << " bytes, " << f.pastes
              << " pastes), " << f.resizes << " resizes, " << f.stops << " stops (" << f.sigstops
              << " SIGSTOPs the shell took the terminal from), " << f.continues << " continues, " << f.stalls
              << " output stalls, " << f.suspends << " suspends by Ctrl-Z; " << f.runs << " runs ("
              << f.ownEnds << " ended by the reader itself), " << f.checks
              << " checks against the model, at most " << f.idleTicks << " clock ticks while idle or stalled"
              << std::endl;
    EXPECT_TRUE(ok) << "STORM_SEED=" << seed;
}

}  // namespace
}  // namespace zelva::e2e
