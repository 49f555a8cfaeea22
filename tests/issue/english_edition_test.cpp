// The English edition held to the Spanish issue page by page: each English
// page must play on the screen as its Spanish page does (the same lines and
// empty lines, the same rows, the art and every box edge in place, the same
// numbers and names), and carry the story's clues where the Spanish has them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "issue/built_in_issue.hpp"
#include "script/screen_script.hpp"

namespace zelva {
namespace {

std::vector<std::string> bodyLines(const IssuePage& page) {
    std::vector<std::string> lines;
    for (const Step& step : page.body) {
        if (step.kind == StepKind::PrintLine) lines.emplace_back(step.text);
    }
    return lines;
}

int rows(const std::string& line) {
    return std::max<int>(1, static_cast<int>((line.size() + 79) / 80));
}

bool hasLetterOrDigit(const std::string& line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::size_t leadingSpaces(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

// Greek letters drawn as Latin ones (an advert's "SALE" as "SαLΣ"): they
// are lettering, so a translation letters its own words with them.
bool letterShape(unsigned char byte) {
    return byte >= 0xE0 && byte <= 0xEF;
}

// The columns and bytes of every other glyph outside ASCII: box edges,
// blocks, shades, bullets. Those stay where they are.
std::vector<std::pair<std::size_t, unsigned char>> glyphs(const std::string& line) {
    std::vector<std::pair<std::size_t, unsigned char>> found;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte >= 0x80 && !letterShape(byte)) found.emplace_back(i, byte);
    }
    return found;
}

bool lettered(const std::string& line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return letterShape(static_cast<unsigned char>(c)); });
}

bool startsWith(const std::string& line, std::string_view prefix) {
    return line.starts_with(prefix);
}
bool endsWith(const std::string& line, std::string_view suffix) {
    return line.ends_with(suffix);
}

// A speaker's prefix: "BR > ", "NB> ", "anonimo> ".
std::string speaker(const std::string& line) {
    static const std::regex prefix("^[A-Za-z]{1,8} ?> ");
    std::smatch match;
    return std::regex_search(line, match, prefix) ? match.str() : std::string();
}

std::vector<std::string> digitRuns(const std::vector<std::string>& lines) {
    std::vector<std::string> runs;
    static const std::regex digits("[0-9]+");
    for (const std::string& line : lines) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), digits); it != std::sregex_iterator();
             ++it)
            runs.push_back(it->str());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

bool holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool holdsWord(const std::vector<std::string>& lines, const std::regex& word) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return std::regex_search(line, word); });
}

std::string pageName(std::size_t index) {
    return index + 1 < 55 ? std::to_string(index + 1) : "final";
}

TEST(EnglishEdition, EveryPageKeepsItsSpanishPagesShape) {
    ASSERT_EQ(kEnglishIssue.pages.size(), kBuiltInIssue.pages.size());
    for (std::size_t p = 0; p < kBuiltInIssue.pages.size(); ++p) {
        const IssuePage& spanishPage = kBuiltInIssue.pages[p];
        const IssuePage& englishPage = kEnglishIssue.pages[p];
        std::ostringstream problems;
        if (englishPage.number != spanishPage.number) problems << " number '" << englishPage.number << "';";
        const std::vector<std::string> es = bodyLines(spanishPage);
        const std::vector<std::string> en = bodyLines(englishPage);
        if (en.size() != es.size()) {
            ADD_FAILURE() << "page " << pageName(p) << ": " << en.size() << " lines, the Spanish "
                          << es.size();
            continue;
        }
        const bool article = p + 1 >= 42 && p + 1 <= 50;
        for (std::size_t i = 0; i < es.size(); ++i) {
            const std::string& a = es[i];
            const std::string& b = en[i];
            std::ostringstream line;
            if (a.empty() != b.empty()) line << " empty in one edition only;";
            if (rows(a) != rows(b)) line << " " << b.size() << " characters take " << rows(b) << " rows;";
            if (article && b.size() > 65) line << " " << b.size() << " columns in the article;";
            if (!hasLetterOrDigit(a) && a != b) line << " art changed;";
            if (glyphs(a) != glyphs(b)) line << " glyphs moved;";
            if (lettered(a) != lettered(b) || (lettered(a) && a.size() != b.size()))
                line << " lettering not kept;";
            if (leadingSpaces(a) != leadingSpaces(b)) line << " indent changed;";
            if (!b.empty() && b.back() == ' ') line << " trailing blank;";
            for (std::string_view mark : {";", "---", "===", "+"}) {
                if (startsWith(a, mark) != startsWith(b, mark) || endsWith(a, mark) != endsWith(b, mark))
                    line << " '" << mark << "' not kept;";
            }
            if (speaker(a) != speaker(b))
                line << " speaker '" << speaker(b) << "', the Spanish '" << speaker(a) << "';";
            for (char c : b) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7F) line << " control byte;";
                if (byte >= 0x80 && byte <= 0xA5) line << " accented letter;";
            }
            if (!line.str().empty()) problems << " line " << i + 1 << ":" << line.str();
        }
        if (digitRuns(en) != digitRuns(es)) problems << " its numbers differ from the Spanish page's;";
        EXPECT_TRUE(problems.str().empty()) << "page " << pageName(p) << ":" << problems.str();
    }
}

// Names stay as they are: on every page whose Spanish holds one, the English
// holds it too.
TEST(EnglishEdition, NamesStayAsTheyAre) {
    const std::vector<std::string> names = {// people
                                            "Nebulo", "Zarpazo", "Bruma", "Kolmillo", "Carbunclo", "GATO",
                                            "Marea", "Fotonico", "Zyrx [JLP]", "PIRULO",
                                            // boards, places, programs, files, networks
                                            "Cripta", "Tierra Baldia", "Nido de", "Faro Rojo", "Catacumba",
                                            "Puerto Niebla", "PARLANCHIN", "LA CABINA", "ZARPAZO.TXT",
                                            "ESCENA.ESP", "ZelvaBrim", "FidoNet",
                                            // what a modem says
                                            "ATDT", "ATZ", "ATH0", "ATM0", "CONNECT", "NO CARRIER", "BUSY"};
    for (std::size_t p = 0; p < kBuiltInIssue.pages.size(); ++p) {
        const std::vector<std::string> es = bodyLines(kBuiltInIssue.pages[p]);
        const std::vector<std::string> en = bodyLines(kEnglishIssue.pages[p]);
        for (const std::string& name : names) {
            if (holds(es, name)) {
                EXPECT_TRUE(holds(en, name)) << "page " << pageName(p) << " lost " << name;
            }
        }
    }
}

// Zarpazo gives himself away by his spelling: wherever the Spanish has
// "aber" or "escrivir", the English has its own misspelling of the kind.
TEST(EnglishEdition, TheCluesStandWhereTheSpanishHasThem) {
    struct Clue {
        std::regex spanish;
        std::regex english;
        const char* what;
    };
    const std::vector<Clue> clues = {
        {std::regex("\\baber\\b", std::regex::icase), std::regex("\\bdefinately\\b", std::regex::icase),
         "'aber' as 'definately'"},
        {std::regex("\\bescriv", std::regex::icase), std::regex("\\bwritting\\b", std::regex::icase),
         "'escrivir' as 'writting'"},
    };
    int pagesWithClues = 0;
    for (std::size_t p = 0; p < kBuiltInIssue.pages.size(); ++p) {
        const std::vector<std::string> es = bodyLines(kBuiltInIssue.pages[p]);
        const std::vector<std::string> en = bodyLines(kEnglishIssue.pages[p]);
        for (const Clue& clue : clues) {
            const bool inSpanish = holdsWord(es, clue.spanish);
            pagesWithClues += inSpanish;
            EXPECT_EQ(holdsWord(en, clue.english), inSpanish) << "page " << pageName(p) << ": " << clue.what;
        }
    }
    EXPECT_GT(pagesWithClues, 0) << "the Spanish issue has lost its clues";
}

}  // namespace
}  // namespace zelva
