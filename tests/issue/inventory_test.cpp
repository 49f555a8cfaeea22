// Every page of the issue held to its shape: lines, empty lines, widths, the
// rows it takes on screen, the glyphs it uses, and the rules of its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "issue/built_in_issue.hpp"

namespace zelva {
namespace {

// Single bits, so the classes found on a page can be joined with | and compared as one number: box
// and other together are 5.
enum Glyphs : unsigned { kNone = 0, kBox = 1, kBlock = 2, kOther = 4 };

// The expected shape of one page. Entries are matched to the issue's pages by position, so their
// order matters; the page name serves the messages and the lookup in kSectionStarts.
struct PageShape {
    const char* page;
    int lines;
    int empty;
    int longest;
    // Rows on an 80-column screen, where a longer line takes several. Page 26 has 17 lines of one
    // row and one of 189 characters, which takes 3, so 20 in all.
    int rows;
    unsigned glyphs;
    // Line numbers in both containers count from 1, as the tests store i + 1.
    std::vector<int> eightyAt;     // lines of exactly 80 characters
    std::map<int, int> longLines;  // line -> length, for lines over 80
    bool beginsEmpty;
};

// clang-format off
const std::vector<PageShape> kInventory = {
    {"1",  18,  9,  54, 18, kBox | kBlock | kOther, {}, {}, true},
    {"2",  18,  3,  76, 18, kNone, {}, {}, true},
    {"3",  18,  2,  80, 18, kNone, {18}, {}, false},
    {"4",  18,  1,  80, 18, kNone, {17}, {}, false},
    {"5",  18, 11,  79, 18, kNone, {}, {}, false},
    {"6",  18,  8,  78, 18, kBox, {}, {}, true},
    {"7",  18,  7,  78, 18, kNone, {}, {}, true},
    {"8",  18,  2,  28, 18, kBox, {}, {}, true},
    {"9",  18,  5,  73, 18, kNone, {}, {}, false},
    {"10", 18,  5,  75, 18, kNone, {}, {}, false},
    {"11", 18,  9,  80, 18, kNone, {2}, {}, true},
    {"12", 18, 11,  41, 18, kBox, {}, {}, true},
    {"13", 18,  9,  72, 18, kNone, {}, {}, false},
    {"14", 18,  8,  64, 18, kNone, {}, {}, false},
    {"15", 18,  8,  65, 18, kNone, {}, {}, true},
    {"16", 18,  8,  74, 18, kNone, {}, {}, false},
    {"17", 18, 11,  60, 18, kNone, {}, {}, true},
    {"18", 18,  9,  62, 18, kBox, {}, {}, false},
    {"19", 18,  9,  75, 18, kNone, {}, {}, true},
    {"20", 18,  8,  55, 18, kNone, {}, {}, false},
    {"21", 18, 11,  55, 18, kBox, {}, {}, true},
    {"22", 18, 11,  60, 18, kBox, {}, {}, false},
    {"23", 18,  4,  76, 18, kBox | kBlock | kOther, {}, {}, false},
    {"24", 18,  5,  54, 18, kBox | kBlock, {}, {}, false},
    {"25", 18,  0,  54, 18, kBox | kBlock, {}, {}, false},
    {"26", 18,  7, 189, 20, kBox | kOther, {}, {{18, 189}}, false},
    {"27", 18,  6,  79, 18, kBox, {}, {}, true},
    {"28", 18,  9,  85, 19, kBlock, {}, {{17, 85}}, true},
    {"29", 18,  7, 109, 19, kNone, {}, {{9, 109}}, false},
    {"30", 18,  2,  80, 18, kNone, {7, 16}, {}, false},
    {"31", 18,  5,  86, 20, kNone, {2, 3}, {{5, 82}, {11, 86}}, false},
    {"32", 18,  4,  79, 18, kNone, {}, {}, false},
    {"33", 18,  2,  80, 18, kNone, {12, 13, 14}, {}, false},
    {"34", 18,  3,  79, 18, kNone, {}, {}, false},
    {"35", 18,  8,  59, 18, kNone, {}, {}, true},
    {"36", 18,  5,  79, 18, kBox, {}, {}, false},
    {"37", 18,  4,  74, 18, kBox | kOther, {}, {}, true},
    {"38", 18,  4,  79, 18, kBox, {}, {}, false},
    {"39", 18,  5,  77, 18, kBlock | kOther, {}, {}, false},
    {"40", 18,  5,  71, 18, kBox | kBlock | kOther, {}, {}, false},
    {"41", 18, 16,  24, 18, kNone, {}, {}, true},
    {"42", 18,  4,  65, 18, kOther, {}, {}, true},
    {"43", 18,  4,  65, 18, kNone, {}, {}, true},
    {"44", 18,  2,  65, 18, kNone, {}, {}, false},
    {"45", 18,  2,  65, 18, kNone, {}, {}, false},
    {"46", 18,  4,  65, 18, kNone, {}, {}, true},
    {"47", 18,  4,  65, 18, kNone, {}, {}, true},
    {"48", 18,  1,  65, 18, kNone, {}, {}, false},
    {"49", 18,  3,  65, 18, kNone, {}, {}, true},
    {"50", 18,  6,  65, 18, kNone, {}, {}, false},
    {"51", 18, 18,   0, 18, kNone, {}, {}, true},
    {"52", 18,  1,  72, 18, kBlock | kOther, {}, {}, true},
    {"53", 18,  7,  79, 18, kBox | kBlock, {}, {}, true},
    {"54", 18, 10,  76, 18, kNone, {}, {}, true},
    {"final", 13, 6, 69, 13, kBox, {}, {}, true},
};
// clang-format on

// Pages that open a section.
const std::set<std::string> kSectionStarts = {"1", "2", "6", "7", "42", "51", "52", "54", "final"};

// Box drawing, 0xB3 to 0xDA, lies between the two block ranges. Bytes below 0xB0 count as no glyph
// class, and that includes 0x80 to 0xAF, which LineTextsKeepTheirRules refuses separately.
unsigned glyphClass(unsigned char byte) {
    if (byte >= 0xB3 && byte <= 0xDA) return kBox;
    if ((byte >= 0xB0 && byte <= 0xB2) || (byte >= 0xDB && byte <= 0xDF)) return kBlock;
    if (byte >= 0xE0) return kOther;
    return kNone;
}

// Each name brings its own trailing space, so the caller can go straight on with the next part of
// the message; 3 gives "box block ".
std::string classNames(unsigned glyphs) {
    std::string out;
    if (glyphs & kBox) out += "box ";
    if (glyphs & kBlock) out += "block ";
    if (glyphs & kOther) out += "other ";
    return out.empty() ? "-" : out;
}

// The page's lines, read back from its body script, which must be
// ClearScreen, MoveCursor 5,1 and one PrintLine per line.
std::vector<std::string_view> bodyLines(const IssuePage& page, std::ostringstream& problems) {
    std::vector<std::string_view> lines;
    const std::vector<Step> steps(page.body.begin(), page.body.end());
    if (steps.size() < 2 || steps[0].kind != StepKind::ClearScreen || steps[1].kind != StepKind::MoveCursor ||
        steps[1].first != 5 || steps[1].second != 1) {
        problems << " does not start with ClearScreen, MoveCursor 5,1;";
        return lines;
    }
    for (std::size_t i = 2; i < steps.size(); ++i) {
        if (steps[i].kind != StepKind::PrintLine) problems << " step " << i << " is not a PrintLine;";
        lines.push_back(steps[i].text);
    }
    return lines;
}

// Rounds each length up to whole rows of 80: 80 characters take 1 row, 81 take 2, 189 take 3. An
// empty line would come out as 0, so the maximum gives it the row it still uses.
int rowsTaken(const std::vector<std::string_view>& lines) {
    int rows = 0;
    for (std::string_view line : lines) rows += std::max<int>(1, static_cast<int>((line.size() + 79) / 80));
    return rows;
}

// Measures each page afresh from its script and gathers the differences in one stream, so a
// changed page fails once with a message that lists everything that differs.
TEST(InventoryTest, EveryPageKeepsItsShape) {
    const auto pages = kBuiltInIssue.pages;
    // An assertion that stops the test, because the loop uses the same index for both tables.
    ASSERT_EQ(pages.size(), kInventory.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageShape& want = kInventory[p];
        std::ostringstream problems;
        // Pages are numbered from 1 in order, except the last, the final page, whose number must
        // be empty.
        const std::string number = p + 1 < pages.size() ? std::to_string(p + 1) : "";
        if (pages[p].number != number) problems << " number is '" << pages[p].number << "';";
        const std::vector<std::string_view> lines = bodyLines(pages[p], problems);

        int empty = 0, longest = 0;
        unsigned glyphs = kNone;
        std::vector<int> eighty;
        std::map<int, int> longLines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int size = static_cast<int>(lines[i].size());
            empty += size == 0;
            longest = std::max(longest, size);
            // Exactly 80 is kept apart from over 80: such a line fills its row but needs no second
            // one.
            if (size == 80) eighty.push_back(static_cast<int>(i + 1));
            if (size > 80) longLines[static_cast<int>(i + 1)] = size;
            // The cast comes first because char may be signed, and a negative value would not fall
            // in the glyph ranges as intended.
            for (const char byte : lines[i]) glyphs |= glyphClass(static_cast<unsigned char>(byte));
        }
        if (static_cast<int>(lines.size()) != want.lines) problems << " " << lines.size() << " lines;";
        if (empty != want.empty) problems << " " << empty << " empty;";
        if (longest != want.longest) problems << " longest " << longest << ";";
        if (rowsTaken(lines) != want.rows) problems << " " << rowsTaken(lines) << " rows;";
        if (glyphs != want.glyphs)
            problems << " glyphs " << classNames(glyphs) << "(want " << classNames(want.glyphs) << ");";
        if (eighty != want.eightyAt) problems << " 80-character lines differ;";
        if (longLines != want.longLines) problems << " long lines differ;";
        const bool beginsEmpty = !lines.empty() && lines[0].empty();
        if (beginsEmpty != want.beginsEmpty)
            problems << (beginsEmpty ? " begins empty;" : " begins with text;");
        EXPECT_TRUE(problems.str().empty()) << "page " << want.page << ":" << problems.str();
    }
}

// Holds the texts themselves to rules that need no expected value per page. Faults in a script's
// steps are dropped here, as EveryPageKeepsItsShape reports them.
TEST(InventoryTest, LineTextsKeepTheirRules) {
    int linesWithFF = 0;
    for (std::size_t p = 0; p < kBuiltInIssue.pages.size(); ++p) {
        std::ostringstream ignored;
        const auto lines = bodyLines(kBuiltInIssue.pages[p], ignored);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string where =
                "page " + std::string(kInventory[p].page) + " line " + std::to_string(i + 1);
            const std::string_view line = lines[i];
            // The search also finds nothing in an empty line, which is allowed, so emptiness has
            // to be ruled out first.
            EXPECT_FALSE(!line.empty() && line.find_first_not_of(' ') == std::string_view::npos)
                << where << " is spaces only";
            for (const char c : line) {
                const auto byte = static_cast<unsigned char>(c);
                // This lets printable ASCII and the upper half through, so 0x7F is refused along
                // with the codes below 0x20. The check after it narrows the upper half to 0xB0 and
                // above.
                EXPECT_TRUE((byte >= 0x20 && byte <= 0x7E) || byte >= 0x80)
                    << where << ": control byte " << +byte;
                // No accented letters, and no signs outside the art ranges.
                EXPECT_FALSE(byte >= 0x80 && byte <= 0xAF) << where << ": byte " << +byte;
            }
            // Counts lines, not bytes: a line with several 0xFF still adds one.
            if (line.find('\xFF') != std::string_view::npos) {
                ++linesWithFF;
                // Running text: letters around the blank glyph, no art.
                EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
                    // kOther is left out of the mask because glyphClass puts 0xFF itself in that
                    // class; with it, the line could never pass.
                    return glyphClass(static_cast<unsigned char>(c)) & (kBox | kBlock);
                })) << where;
            }
        }
        // The rule runs one way. A section must open with an empty line, but other pages may begin
        // with one too, as page 8 does.
        const bool opensSection = kSectionStarts.count(kInventory[p].page) > 0;
        if (opensSection) {
            EXPECT_TRUE(!lines.empty() && lines[0].empty())
                << "page " << kInventory[p].page << " opens a section";
        }
    }
    EXPECT_EQ(linesWithFF, 1);
}

TEST(InventoryTest, WholeIssueTotals) {
    int lines = 0, empty = 0, bytes = 0, beginEmpty = 0;
    std::set<std::string_view> distinct;
    std::size_t stored = 0;
    for (const IssuePage& page : kBuiltInIssue.pages) {
        std::ostringstream ignored;
        const auto body = bodyLines(page, ignored);
        stored += page.body.bytes.size();
        beginEmpty += !body.empty() && body[0].empty();
        for (std::string_view line : body) {
            ++lines;
            empty += line.empty();
            bytes += static_cast<int>(line.size());
            distinct.insert(line);
        }
    }
    EXPECT_EQ(lines, 985);
    EXPECT_EQ(empty, 338);
    EXPECT_EQ(bytes, 33800);
    EXPECT_EQ(distinct.size(), 617u);
    EXPECT_EQ(beginEmpty, 26);
    // Stored packed: a page's set-up in 4 bytes, a line in its text and at
    // most 3 bytes more.
    EXPECT_LE(stored, static_cast<std::size_t>(bytes + 3 * lines) + 4 * kBuiltInIssue.pages.size());
}

}  // namespace
}  // namespace zelva
