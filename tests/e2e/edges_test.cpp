// The edges of a run on a pseudo-terminal: keys typed before it began, keys
// typed and not read when it ends, late answers to the start-up queries,
// and pasted text. Keys typed before the start act as typed; nothing typed
// or answered reaches whatever reads the terminal after the program; a
// pasted text does nothing, and the next real key acts.

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/model_reading.hpp"
#include "tests/support/pty_run.hpp"

namespace zelva::e2e {
namespace {

// A few bytes of what a following reader got, escaped, for a failure.
std::string shown(const std::string& bytes) {
    std::string text;
    for (char c : bytes.substr(0, 48)) {
        if (c >= 0x20 && c < 0x7F) {
            text += c;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        }
    }
    return std::to_string(bytes.size()) + " bytes: " + text;
}

/*** Keys typed before the start ***/

// Typed while the shell still had the terminal in cooked mode, which turns
// each Enter into a line feed; the program must read them as typed.
struct EarlyKeys {
    const char* name;
    std::string typed;
    int page;
};

void PrintTo(const EarlyKeys& keys, std::ostream* out) {
    *out << keys.name;
}

class TypedBeforeTheStart : public ::testing::TestWithParam<EarlyKeys> {};

TEST_P(TypedBeforeTheStart, ActInOrderAsTyped) {
    const ScreenGrid page = modelPage(GetParam().page);
    PtyRun run({.typedBeforeStart = GetParam().typed});
    ASSERT_TRUE(run.waitShows(page));
    run.drain(100);
    EXPECT_TRUE(run.vt().shows(page)) << "something acted after the page was reached";
    leaveAndCheckRestored(run);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedBeforeTheStart,
                         ::testing::Values(EarlyKeys{"LetterEnterEnter", "a\r\r", 3},
                                           // The Esc comes last, after four Enters, as typed.
                                           EarlyKeys{"EntersThenEsc", "a\r\r\r\r\x1b", 4},
                                           // More than one read takes: the count runs on.
                                           EarlyKeys{"AcrossReads", "a" + std::string(300, 'z') + "\r\r", 3}),
                         [](const ::testing::TestParamInfo<EarlyKeys>& test) { return test.param.name; });

/*** Keys typed and not read at the end ***/

// A way out: the leave key (signal 0), or a signal, which ends the run
// by itself once the terminal is handed back.
struct WayOut {
    const char* name;
    int signal;
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

class WayOutWithKeysUnread : public ::testing::TestWithParam<WayOut> {};

// The program is stuck writing a frame when a command line, many times
// over (more than the terminal's input buffer holds), is typed into it and
// the run ends: none of it may be left for the shell. (A terminal hung up
// has no reader after the program: the Pty hangup tests cover that end.)
TEST_P(WayOutWithKeysUnread, NothingIsLeftForTheShell) {
    const WayOut way = GetParam();
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send(keysToPage(1 + kPageTurns) + (way.signal == 0 ? "`" : ""));
    ASSERT_TRUE(run.waitStuckInAFrame()) << "the program never filled the terminal";
    std::string typedAhead;
    while (typedAhead.size() < 8192) typedAhead += "echo LEAK\r";
    run.send(typedAhead);
    // Keys typed while a frame waits for the terminal wait with it.
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (run.unreadInput() <= 0 && Clock::now() < until) ::usleep(2000);
    ASSERT_GT(run.unreadInput(), 0) << "the program read on: the keys are not left unread";
    ASSERT_TRUE(run.waitStuckInAFrame()) << "the program read on";
    if (way.signal != 0) ::kill(run.job(), way.signal);

    const auto status = run.waitExit();
    ASSERT_TRUE(status.has_value());
    if (way.signal == 0) {
        EXPECT_TRUE(exitedWith(status, 0)) << std::hex << *status;
    } else {
        EXPECT_TRUE(endedBySignal(status, way.signal));
    }
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    const std::string left = run.takeUnreadInput();
    EXPECT_TRUE(left.empty()) << "left for the shell, " << shown(left);
    // Nor were they read in the shell's mode before they were dropped: no
    // echo of them on the screen the shell gets back.
    const std::string& out = run.output();
    EXPECT_EQ(out.find("LEAK", out.rfind("\x1b[?1049l")), std::string::npos)
        << "echoed: " << shown(out.substr(out.find("LEAK", out.rfind("\x1b[?1049l"))));
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOutWithKeysUnread,
                         ::testing::Values(WayOut{"LeaveKey", 0}, WayOut{"Sigterm", SIGTERM},
                                           WayOut{"Sighup", SIGHUP}, WayOut{"Sigint", SIGINT},
                                           WayOut{"Sigquit", SIGQUIT}, WayOut{"Sigsegv", SIGSEGV},
                                           WayOut{"Sigabrt", SIGABRT}),
                         [](const ::testing::TestParamInfo<WayOut>& test) { return test.param.name; });

/*** Late answers to the start-up queries ***/

enum class Leave { LeaveKey, Sigterm };
void PrintTo(Leave leave, std::ostream* out) {
    *out << (leave == Leave::LeaveKey ? "the leave key" : "SIGTERM");
}

class LateAnswers : public ::testing::TestWithParam<std::tuple<int, Leave>> {};

// A terminal that answers late (a slow link) and a user who leaves at once:
// the answers still on their way must be read by the program, not by the
// shell after it.
TEST_P(LateAnswers, NeverReachWhatReadsTheTerminalNext) {
    const auto [delayMs, leave] = GetParam();
    PtyRun run({.replyDelayMs = delayMs});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    if (leave == Leave::LeaveKey) {
        run.send("x`");  // past the title, and out
    } else {
        ::kill(run.job(), SIGTERM);
    }
    const auto status = run.waitExit();
    if (leave == Leave::LeaveKey) {
        EXPECT_TRUE(exitedWith(status, 0));
    } else {
        EXPECT_TRUE(endedBySignal(status, SIGTERM));
    }
    run.flushReplies();  // what was still held back comes now, after the program
    EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
    const std::string left = run.takeUnreadInput();
    EXPECT_TRUE(left.empty()) << "reached the shell, " << shown(left);
}

std::string lateAnswersName(const ::testing::TestParamInfo<std::tuple<int, Leave>>& test) {
    return std::to_string(std::get<int>(test.param)) + "ms" +
           (std::get<Leave>(test.param) == Leave::LeaveKey ? "LeaveKey" : "Sigterm");
}
INSTANTIATE_TEST_SUITE_P(Delays, LateAnswers,
                         ::testing::Combine(::testing::Values(0, 50, 150, 300),
                                            ::testing::Values(Leave::LeaveKey, Leave::Sigterm)),
                         lateAnswersName);

/*** Pasted text ***/

// Written in this many chunks, each read apart from the next.
struct Paste {
    const char* name;
    std::vector<std::string> chunks;
    int quietMs;  // waited after the last chunk
    int page;     // the page on show afterwards, from page 2
};

void PrintTo(const Paste& paste, std::ostream* out) {
    *out << paste.name;
}

class PastedText : public ::testing::TestWithParam<Paste> {};

TEST_P(PastedText, IsDroppedWholeThenARealKeyActs) {
    const Paste paste = GetParam();
    PtyRun run({});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    EXPECT_NE(run.output().find("\x1b[?2004h"), std::string::npos) << "bracketed paste not asked for";
    run.send(keysToPage(2));
    ASSERT_TRUE(run.waitShows(modelPage(2)));

    for (const std::string& chunk : paste.chunks) {
        ASSERT_EQ(run.sendWhileReading(chunk), chunk.size()) << "the paste was not read";
        run.drain(60);  // longer than a lone ESC is waited for
    }
    run.drain(paste.quietMs);
    ASSERT_FALSE(run.waitExit(1).has_value()) << "the paste ended the run";
    ASSERT_TRUE(run.vt().shows(modelPage(paste.page)));
    ASSERT_EQ(run.unreadInput(), 0) << "the paste was not read";

    run.send("\r");
    ASSERT_TRUE(run.waitShows(modelPage(paste.page + 1))) << "the key after the paste did not act";
    leaveAndCheckRestored(run);
    const std::string& out = run.output();
    EXPECT_NE(out.find("\x1b[?2004l", out.rfind("\x1b[?1049h")), std::string::npos) << "left on";
}

const std::string kPasteBegin = "\x1b[200~";
const std::string kPasteEnd = "\x1b[201~";

std::string bigPaste() {
    std::string text = kPasteBegin;
    while (text.size() < 100'000) text += "line\r`\x1b[A\x1b\r\xc3\xa9";
    return text + kPasteEnd;
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, PastedText,
    ::testing::Values(Paste{"EnterAndLeaveKey", {kPasteBegin + "next\r`\r" + kPasteEnd}, 0, 2},
                      // The marks and the text come in reads of their own,
                      // the end mark cut in two.
                      Paste{"InPieces", {kPasteBegin, "next\r", "`\r\x1b[2", "01~"}, 0, 2},
                      // An ESC, and an end mark cut short, inside the text.
                      Paste{"EscapesInside", {kPasteBegin + "\x1b\r\x1b[201\r`" + kPasteEnd}, 0, 2},
                      Paste{"Large", {bigPaste()}, 0, 2},
                      // The end mark never comes: a second of quiet ends it.
                      Paste{"NoEndMark", {kPasteBegin + "\r`\r"}, 1100, 2},
                      // A key typed right after the paste, in the same read.
                      Paste{"KeyRightAfter", {kPasteBegin + "\r`" + kPasteEnd + "\r"}, 0, 3}),
    [](const ::testing::TestParamInfo<Paste>& test) { return test.param.name; });

}  // namespace
}  // namespace zelva::e2e
