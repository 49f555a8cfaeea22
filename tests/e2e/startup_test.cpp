// The start-up queries answered as real terminals answer them, at once,
// late, in pieces or not at all: the real program on a pseudo-terminal,
// libvterm showing what it draws. Each terminal must get the title in the
// form it can show (the colour codes it reads right, no erase where erased
// cells would lose their colour), never later than a silent terminal gets
// it, with one full repaint where an answer changes the form after the
// title is up; no answer is ever taken as a key. A terminal that cannot
// show the issue gets itself back, restored, with one line saying what to
// change, and exit status 1.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_name.hpp"
#include "tests/support/model_reading.hpp"
#include "tests/support/pty_run.hpp"
#include "tests/support/terminal_answers.hpp"
#include "tests/support/terminal_codes.hpp"

namespace zelva::e2e {
namespace {

using namespace std::chrono_literals;

using answers::kAmbiguousWide;
using answers::kDvtm;
using answers::kGnuScreen;
using answers::kKitty;
using answers::kLatin1;
using answers::kLinuxConsole;
using answers::kTmux;
using answers::kXterm;

constexpr int kLate = 100;  // ms: long after the title is drawn
constexpr int kGap = 10;    // ms between pieces: each read on its own, well within the key decoder's wait

Answers atOnce(std::string_view answers) {
    return Answers{{std::string(answers)}};
}
Answers late(std::string_view answers) {
    return Answers{{std::string(answers)}, kLate};
}

constexpr TerminalProfile kDefault{};
constexpr TerminalProfile kNoErase{ColourForm::Palette256, false};
constexpr TerminalProfile kSixteen{ColourForm::Basic16, true};

struct Terminal {
    const char* name;
    std::optional<Answers> answers;  // unset: libvterm's own answers
    TerminalProfile profile{};       // what the title and the page after it must be drawn for
    const char* refusal = nullptr;   // what the line on standard error must name; null: usable
    bool kitty = false;              // the kitty keyboard mode pushed
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

const Terminal kTerminals[] = {
    {"xterm as libvterm answers", std::nullopt},
    {"xterm", atOnce(kXterm)},
    {"kitty", atOnce(kKitty), kDefault, nullptr, true},
    {"tmux", atOnce(kTmux)},
    {"gnu screen", atOnce(kGnuScreen), kNoErase},
    {"the linux console", atOnce(kLinuxConsole), kSixteen},
    {"no answer at all", Answers{}, kNoErase},
    {"dvtm", atOnce(kDvtm), kNoErase},
    {"latin-1", atOnce(kLatin1), kDefault, "UTF-8"},
    {"ambiguous glyphs wide", atOnce(kAmbiguousWide), kDefault, "narrow"},
    {"gnu screen split across reads",
     Answers{{"\x1b[1;", "2R\x1b[1;2R\x1b[>83;4", "0900;0c\x1b[", "?1;2c"}, 0, kGap}, kNoErase},
    {"the linux console split inside its answer", Answers{{"\x1b[1;2R\x1b[1;2R\x1b[?", "6c"}, 0, kGap},
     kSixteen},
    {"xterm late", late(kXterm)},
    {"gnu screen late", late(kGnuScreen), kNoErase},
    {"the linux console late", late(kLinuxConsole), kSixteen},
    {"ambiguous glyphs wide late", late(kAmbiguousWide), kDefault, "narrow"},
};

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

constexpr std::string_view kFrameBegin = "\x1b[?2026h";
constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr std::string_view kFullRepaint = "\x1b[?2026h\x1b[0m\x1b[2J";

// Whether `bytes` are drawn for `profile`: its colour codes only, and no
// erase in a colour where the terminal would leave its own.
::testing::AssertionResult drawnFor(std::string_view bytes, const TerminalProfile& profile) {
    const Codes codes = readCodes(bytes);
    for (const auto& params : codes.colours) {
        if (auto only = usesOnly(params, profile.colours); !only) return only;
    }
    if (!profile.erasesInBackground && codes.erasesInColour > 0) {
        return ::testing::AssertionFailure() << codes.erasesInColour << " erases in a colour";
    }
    return ::testing::AssertionSuccess();
}

class StartUp : public ::testing::TestWithParam<Terminal> {};

TEST_P(StartUp, DrawsInTheTerminalsFormOrRefusesIt) {
    const Terminal& terminal = GetParam();
    const auto started = Clock::now();
    PtyRun run({.answers = terminal.answers});

    if (terminal.refusal) {
        ASSERT_TRUE(exitedWith(run.waitExit(), 1));
        EXPECT_TRUE(sameTermios(run.termiosNow(), run.termiosBefore()));
        expectModesLeft(run.output());
        EXPECT_EQ(run.unreadInput(), 0) << "answers left for the shell";
        // After the alternate screen is left: the one line, nothing else.
        const std::string& out = run.output();
        const std::string said = out.substr(out.rfind("\x1b[?1049l") + 8);
        EXPECT_EQ(said.rfind("zelva03: ", 0), 0u) << said;
        EXPECT_NE(said.find(terminal.refusal), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_LE(said.size(), static_cast<std::size_t>(kColumns) + 2) << "wraps on the terminal: " << said;
        return;
    }

    // The title at once, whatever the terminal answers or when: a silent
    // terminal's answers are waited for only while leaving.
    ASSERT_TRUE(run.waitForOutput(kFrameEnd));
    EXPECT_LT(Clock::now() - started, 500ms);
    const ColourForm form = terminal.profile.colours;
    ASSERT_TRUE(run.waitShows(modelTitle(), form));
    // The late answers, and what they bring: read, and acted on.
    run.flushReplies();
    ASSERT_TRUE(run.waitInputTaken());
    const std::string& out = run.output();
    const std::size_t frames = count(out, kFrameBegin);
    // The first frame is drawn with what the terminal has answered within
    // the program's short wait for it: all of it when it answers at once on
    // an idle machine. Drawn right already, it stays; otherwise exactly one
    // full repaint follows, drawn right.
    const std::size_t firstEnd = out.find(kFrameEnd) + kFrameEnd.size();
    const bool firstRight = drawnFor(std::string_view(out).substr(0, firstEnd), terminal.profile);
    EXPECT_EQ(frames, firstRight ? 1u : 2u) << "drawn right at first: " << firstRight;
    if (terminal.answers && terminal.answers->afterMs > 0) {
        ASSERT_TRUE(run.answeredAt().has_value());
        EXPECT_LT(out.find(kFrameEnd), *run.answeredAt()) << "the title waited for the answers";
    }
    const std::size_t lastRepaint = out.rfind(kFullRepaint);
    ASSERT_NE(lastRepaint, std::string::npos);
    if (!firstRight) {
        EXPECT_GT(lastRepaint, out.find(kFrameEnd)) << "no full repaint";
    }
    // Nothing the terminal answered was a key: the title still waits.
    EXPECT_TRUE(run.vt().shows(modelTitle(), form));
    EXPECT_EQ(out.find("\x1b[>1u") != std::string::npos, terminal.kitty);

    run.send("x");
    ASSERT_TRUE(run.waitShows(modelPage(1), form));
    // The title as last drawn and the page after it: the colour codes of
    // the form, and no erase that would leave the terminal's own
    // background where the terminal does not fill erased cells.
    EXPECT_TRUE(drawnFor(std::string_view(run.output()).substr(lastRepaint), terminal.profile));
    leaveAndCheckRestored(run);
    EXPECT_EQ(run.unreadInput(), 0) << "answers left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Terminals, StartUp, ::testing::ValuesIn(kTerminals), caseName<Terminal>);

// Answers still on their way when the reader is left are read before the
// terminal is handed back: none reaches the shell.
TEST(StartUp, AnswersStillComingAtTheEndDoNotReachTheShell) {
    PtyRun run({.answers = Answers{
                    {std::string(kGnuScreen.substr(0, 14)), std::string(kGnuScreen.substr(14))}, 300, 100}});
    ASSERT_TRUE(run.waitShows(modelTitle()));
    run.send("x");
    ASSERT_TRUE(run.waitShows(modelPage(1)));
    ASSERT_FALSE(run.answeredAt().has_value()) << "too slow to leave before the answers";
    leaveAndCheckRestored(run);
    EXPECT_TRUE(run.answeredAt().has_value());
    EXPECT_EQ(run.unreadInput(), 0) << "answers left for the shell";
}

}  // namespace
}  // namespace zelva::e2e
