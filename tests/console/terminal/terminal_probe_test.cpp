// What the start-up answers of real terminals tell: a table of replies, as
// each terminal sends them, and the profile and verdict they must give.
// None of the replies may ever come out as a key.

#include "console/terminal/terminal_probe.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.hpp"
#include "tests/support/terminal_answers.hpp"

namespace zelva {
namespace {

using probe::Verdict;

constexpr TerminalProfile kDefault{};
constexpr TerminalProfile kNoErase{ColourForm::Palette256, false};
constexpr TerminalProfile kSixteen{ColourForm::Basic16, true};

struct Case {
    const char* name;
    std::vector<std::string> reads;  // the replies as the reads bring them
    TerminalProfile profile;
    Verdict verdict;
    bool complete;
};

const std::vector<Case> kCases = {
    {"no answer at all", {}, kNoErase, Verdict::Usable, false},
    {"dvtm: 0-based cursor reports and nothing else",
     {std::string(answers::kDvtm)},
     kNoErase,
     Verdict::Usable,
     false},
    {"xterm", {std::string(answers::kXterm)}, kDefault, Verdict::Usable, true},
    {"kitty", {std::string(answers::kKitty)}, kDefault, Verdict::Usable, true},
    {"tmux", {std::string(answers::kTmux)}, kDefault, Verdict::Usable, true},
    {"gnu screen", {std::string(answers::kGnuScreen)}, kNoErase, Verdict::Usable, true},
    {"the linux console", {std::string(answers::kLinuxConsole)}, kSixteen, Verdict::Usable, true},
    {"a latin-1 terminal", {std::string(answers::kLatin1)}, kDefault, Verdict::NotUtf8, true},
    {"ambiguous glyphs wide", {std::string(answers::kAmbiguousWide)}, kDefault, Verdict::AmbiguousWide, true},
    {"split across reads",
     {"\x1b[1;", "2R\x1b[1;2R\x1b[>83;4", "0900;0c\x1b[", "?1;2c"},
     kNoErase,
     Verdict::Usable,
     true},
    {"only the first answers so far",
     {"\x1b[1;2R\x1b[1;2R\x1b[>83;40900;0c"},
     kNoErase,
     Verdict::Usable,
     false},
    {"no cursor reports", {"\x1b[?6c"}, kSixteen, Verdict::Usable, true},
    {"garbled answers",
     {"\x1b[1;\x1b[?\x1b[>c\x1b[1;2R\x1b[1;2R\x1b[?1;2c"},
     kDefault,
     Verdict::Usable,
     true},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StartUpReplies : public ::testing::TestWithParam<Case> {};

TEST_P(StartUpReplies, GiveTheProfileAndNoKey) {
    const Case& c = GetParam();
    KeyDecoder decoder;
    decoder.expectCursorReports(probe::kCursorReports);
    KeyDecoder::Millis t = 0;
    for (const std::string& bytes : c.reads) {
        t += 5;
        decoder.expire(t);
        decoder.feed(bytes, t);
    }
    decoder.expire(t + 1000);
    const probe::Findings found = probe::read(decoder.replies());
    EXPECT_EQ(found.profile, c.profile);
    EXPECT_EQ(found.verdict, c.verdict);
    EXPECT_EQ(found.complete, c.complete);
    EXPECT_EQ(decoder.queued(), 0) << "a reply came out as a key";

    // The way out from a signal handler finds the fence in the same reads.
    probe::FenceScanner fence;
    bool ended = false;
    for (const std::string& bytes : c.reads) ended = fence.scan(bytes);
    EXPECT_EQ(ended, c.complete) << "the fence scanner disagrees with the decoder";
}

INSTANTIATE_TEST_SUITE_P(Terminals, StartUpReplies, ::testing::ValuesIn(kCases), caseName<Case>);

// Read raw after the decoder has begun a reply: the fence's own end counts,
// anything else's does not.
TEST(FenceScanner, EndsOnlyOnTheFenceEvenBegunBeforeIt) {
    const std::pair<std::string, bool> cases[] = {
        {"6c", true},         {"1;2c", true},        {"c", true},
        {"2R\x1b[?6c", true}, {"u", false},          {"\x1b[>83;0;0c", false},
        {"x6c", false},       {"0u\x1b[?1;", false}, {"", false},
    };
    for (const auto& [bytes, fence] : cases) {
        probe::FenceScanner scanner;
        EXPECT_EQ(scanner.scan(bytes), fence) << ::testing::PrintToString(bytes);
    }
    probe::FenceScanner split;
    EXPECT_FALSE(split.scan("\x1b[>84;0;0c\x1b[?1;"));
    EXPECT_TRUE(split.scan("2c"));
    EXPECT_TRUE(split.scan("garbage after it")) << "once ended, it stays ended";
}

// Every verdict that refuses the terminal says what to change.
TEST(StartUpReplies, EveryRefusalSaysWhatToChange) {
    EXPECT_NE(probe::advice(Verdict::NotUtf8).find("UTF-8"), std::string_view::npos);
    EXPECT_NE(probe::advice(Verdict::AmbiguousWide).find("narrow"), std::string_view::npos);
    EXPECT_TRUE(probe::advice(Verdict::Usable).empty());
}

}  // namespace
}  // namespace zelva
