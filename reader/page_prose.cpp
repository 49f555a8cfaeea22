#include "reader/page_prose.hpp"

#include <algorithm>
#include <cstdint>

#include "console/cp437.hpp"

namespace zelva {
namespace {

using Byte = std::uint8_t;

bool isBlank(Byte b) {
    return b == ' ' || b == 0x00 || b == 0xFF;
}
// Shades, box lines and blocks, and the small square.
bool isArtGlyph(Byte b) {
    return (b >= 0xB0 && b <= 0xDF) || b == 0xFE;
}
// Glyphs that are no letter: the art's, and the dots and bars set around words.
bool isDecoration(Byte b) {
    return isArtGlyph(b) || b == 0xF9 || b == 0xFA || b == 0xF0;
}
// What a text screen draws rules and borders with, as well as punctuation.
bool isRuleCharacter(Byte b) {
    return b == '.' || b == '_' || b == '-' || b == '=' || b == '*' || b == '~' || b == '+' || b == '|' ||
           b == ';';
}
// Strokes of letters drawn in ASCII (" /\  ___\ "): art on a line of
// their own, but kept among words ("///").
bool isStroke(Byte b) {
    return b == '/' || b == '\\' || b == '_' || b == '|';
}
bool isAsciiLetter(Byte b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}
// Accented Latin letters (0x80 to 0xA5) and Greek ones (0xE0 to 0xEB) count.
bool isLetterOrDigit(Byte b) {
    return isAsciiLetter(b) || (b >= '0' && b <= '9') || (b >= 0x80 && b <= 0xA5) || (b >= 0xE0 && b <= 0xEB);
}
bool isLowercase(Byte b) {
    if (b >= 'a' && b <= 'z') return true;
    constexpr std::string_view kUpper = "\x80\x8E\x8F\x90\x92\x99\x9A\xA5";  // Ç Ä Å É Æ Ö Ü Ñ
    return b >= 0x81 && b <= 0xA4 && kUpper.find(static_cast<char>(b)) == std::string_view::npos;
}
Byte at(std::string_view text, std::size_t i) {
    return static_cast<Byte>(text[i]);
}

bool all(std::string_view text, bool (*test)(Byte)) {
    return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<Byte>(c)); });
}
bool any(std::string_view text, bool (*test)(Byte)) {
    return std::any_of(text.begin(), text.end(), [test](char c) { return test(static_cast<Byte>(c)); });
}
bool isDecorationOrRule(Byte b) {
    return isDecoration(b) || isRuleCharacter(b);
}

enum class LineKind { Blank, Art, Text };

LineKind kindOf(std::string_view line) {
    if (all(line, isBlank)) return LineKind::Blank;
    if (any(line, isLetterOrDigit)) return LineKind::Text;
    // No word: a rule or a row of a drawing (".:.:.:" too), unless other
    // punctuation says something (":-(").
    const bool drawn = std::all_of(line.begin(), line.end(), [](char c) {
        const auto b = static_cast<Byte>(c);
        return isBlank(b) || isDecorationOrRule(b) || isStroke(b) || b == ':';
    });
    return drawn ? LineKind::Art : LineKind::Text;
}

// The strokes an ASCII drawing ends with, glued to the word it starts
// (" \/_______/ditorial"): three or more before the first letter.
std::size_t drawnPrefix(std::string_view token) {
    std::size_t n = 0;
    while (n < token.size() && isStroke(at(token, n))) ++n;
    return n >= 3 && n < token.size() && isLetterOrDigit(at(token, n)) ? n : 0;
}

// A run of characters between spaces on a line, or a word spelt with one
// space between its letters.
struct Token {
    std::string_view bytes;  // a part of the line
    int gapBefore = 0;       // spaces before it
    bool spelt = false;      // "T I E R R A": read without its spaces
};

// The line's tokens, into `tokens` (kept from line to line: no allocation
// once it has grown).
void tokenize(std::string_view line, std::vector<Token>& tokens) {
    tokens.clear();
    int gap = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (isBlank(at(line, i))) {
            ++gap;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(at(line, i))) ++i;
        tokens.push_back({line.substr(start, i - start), gap});
        gap = 0;
    }
    // Three or more single letters one space apart spell a word; wider gaps
    // part the words ("T I E R R A   B A L D I A").
    const auto single = [](const Token& t) { return t.bytes.size() == 1 && isLetterOrDigit(at(t.bytes, 0)); };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tokens.size();) {
        std::size_t end = i;
        while (end < tokens.size() && single(tokens[end]) && (end == i || tokens[end].gapBefore == 1)) ++end;
        if (end - i >= 3) {
            const char* first = tokens[i].bytes.data();
            tokens[kept++] = {{first, static_cast<std::size_t>(tokens[end - 1].bytes.data() - first) + 1},
                              tokens[i].gapBefore,
                              true};
            i = end;
        } else {
            tokens[kept++] = tokens[i++];
        }
    }
    tokens.resize(kept);
}

// Greek letters standing in for Latin capitals in a Latin word ("MΣGαS").
Byte readLookAlike(Byte b) {
    switch (b) {
        case 0xE0:
            return 'A';  // α
        case 0xE1:
            return 'B';  // ß
        case 0xE3:
            return 'N';  // π
        case 0xE4:
            return 'E';  // Σ
        case 0xE9:
            return 'O';  // Θ
        default:
            return b;
    }
}

bool isNoDecoration(Byte b) {
    return !isDecoration(b);
}

bool isRuleOrColon(Byte b) {
    return isDecorationOrRule(b) || b == ':';
}

// Appends a text line's words to `out`, without the borders and rules
// around them (a lone colon stays: "Tu clave :"); a mark between words
// ("12 Abr 95 ■ Privado ■ Crash") reads as a comma. Returns whether a
// border or a rule was taken off either end: such a line stands alone.
bool appendWords(std::string& out, std::string_view line, std::vector<Token>& tokens) {
    tokenize(line, tokens);
    const auto framing = [](const Token& t) {
        return !t.spelt &&
               (all(t.bytes, isDecorationOrRule) || (t.bytes.size() >= 3 && all(t.bytes, isRuleOrColon)));
    };
    std::size_t first = 0;
    std::size_t end = tokens.size();
    while (first < end && framing(tokens[first])) ++first;
    while (end > first && framing(tokens[end - 1])) --end;
    const bool framed = first > 0 || end < tokens.size();
    if (first < end) tokens[first].bytes.remove_prefix(drawnPrefix(tokens[first].bytes));

    const std::size_t start = out.size();
    bool mark = false;
    for (std::size_t i = first; i < end; ++i) {
        const Token& token = tokens[i];
        if (!any(token.bytes, isNoDecoration)) {
            mark = out.size() > start;
            continue;
        }
        if (out.size() > start) {
            const char opening = *std::find_if(token.bytes.begin(), token.bytes.end(),
                                               [](char c) { return isNoDecoration(static_cast<Byte>(c)); });
            if (mark && std::string_view(",.;:!?").find(out.back()) == std::string_view::npos &&
                opening != '(')
                out += ',';
            out += ' ';
        }
        mark = false;
        const bool latin = any(token.bytes, isAsciiLetter);
        for (char c : token.bytes) {
            const auto b = static_cast<Byte>(c);
            if (isDecoration(b) || (token.spelt && isBlank(b))) continue;
            out += cp437::displayUtf8(latin ? readLookAlike(b) : b);
        }
    }
    return framed;
}

std::string_view withoutIndent(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(at(line, i))) ++i;
    return line.substr(i);
}

// A reply's or a speaker's prefix: "NB> ", "KO > ", "anonimo> ", a name of
// up to 10 letters or digits.
constexpr std::size_t kLongestSpeaker = 10;
bool startsWithPrefix(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < kLongestSpeaker && isLetterOrDigit(at(line, i))) ++i;
    if (i == 0) return false;
    if (i < line.size() && line[i] == ' ') ++i;
    return i + 1 < line.size() && line[i] == '>' && line[i + 1] == ' ';
}

// The issue wraps its prose by hand between columns 60 and 80; a line
// that long ran out of room, and so did one of 40 or more that stops
// mid-sentence. Shorter ones were ended on purpose (a screen's lines, a
// list, a signature, a prompt and its answer).
constexpr std::size_t kWrappedLength = 60;
constexpr std::size_t kWrappedMidSentence = 40;

// A line runs on into the next, unless the next starts with a speaker's
// prefix, when it stops mid-sentence (`last`: the last byte of its words)
// and the next goes on from the first column in lower case or with a
// number; or when the line was wrapped (`length`, as printed) and the next
// goes on from the first column with a word or a quotation, after a line
// that does not end a chat turn ("/").
bool runsOn(char last, std::size_t length, std::string_view next) {
    const auto b = static_cast<Byte>(last);
    const bool open = b == ',' || (b >= 'a' && b <= 'z') || b >= 0x80;  // an accented letter's last byte
    if (startsWithPrefix(next)) return false;                           // a turn of its own
    const Byte first = at(next, 0);
    if (open && (isLowercase(first) || (first >= '0' && first <= '9'))) return true;
    const bool wrapped = length >= kWrappedLength || (open && length >= kWrappedMidSentence);
    const bool word = isLetterOrDigit(first) || first == '"' || first == '(';
    return wrapped && last != '/' && word;
}

}  // namespace

std::vector<std::string> proseOf(std::span<const std::string_view> lines,
                                 std::span<const std::string_view> artSays) {
    std::vector<std::string> paragraphs;
    std::string paragraph;
    std::vector<Token> tokens;
    tokens.reserve(64);
    std::size_t artBlocks = 0;
    LineKind previous = LineKind::Blank;
    std::size_t previousLength = 0;
    bool previousFramed = false;  // the line above lost its border or rule: it ends there
    bool artSaid = false;         // the art just above was said in our words
    const auto endParagraph = [&] {
        if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
        paragraph.clear();
    };
    for (const std::string_view line : lines) {
        const LineKind kind = kindOf(line);
        if (kind != LineKind::Text) {
            endParagraph();
            if (kind == LineKind::Art && previous != LineKind::Art) {
                artSaid = artBlocks < artSays.size() && !artSays[artBlocks].empty();
                if (artSaid) paragraphs.emplace_back(artSays[artBlocks]);
                ++artBlocks;
            }
        } else if (previous == LineKind::Art && artSaid && drawnPrefix(withoutIndent(line)) > 0) {
            // The drawing's last row, with the rest of the word it draws: said with it.
        } else {
            const std::size_t before = paragraph.size();
            if (!paragraph.empty())
                paragraph += !previousFramed && runsOn(paragraph.back(), previousLength, line) ? ' ' : '\n';
            const std::size_t words = paragraph.size();
            const bool framed = appendWords(paragraph, line, tokens);
            if (paragraph.size() == words) {
                paragraph.resize(before);  // nothing but borders
            } else {
                previousFramed = framed;
            }
        }
        previous = kind;
        previousLength = line.size();
    }
    endParagraph();
    return paragraphs;
}

std::span<const ArtWords> builtInArtWords() {
    // The magazine's name and the issue's number in big letters on page 1,
    // the editorial's drawn capital, and the names of the two boards in the
    // advertisements.
    static constexpr ArtWords kWords[] = {
        {"1", 1, "ZelvaBrim"},      {"1", 2, "N\xC3\xBAmero 3"}, {"2", 1, "Editorial"},
        {"52", 1, "Nido de Ratas"}, {"53", 1, "Faro Rojo"},
    };
    return kWords;
}

std::span<const ArtWords> englishArtWords() {
    // The same art: only the issue's number is said in English.
    static constexpr ArtWords kWords[] = {
        {"1", 1, "ZelvaBrim"},      {"1", 2, "Issue 3"},    {"2", 1, "Editorial"},
        {"52", 1, "Nido de Ratas"}, {"53", 1, "Faro Rojo"},
    };
    return kWords;
}

std::vector<std::string_view> pageLines(const IssuePage& page) {
    std::vector<std::string_view> lines;
    for (const Step& step : page.body) {
        if (step.kind == StepKind::PrintLine) lines.push_back(step.text);
    }
    return lines;
}

std::vector<std::string> pageProse(const IssuePage& page, std::span<const ArtWords> art) {
    std::vector<std::string_view> says;
    for (const ArtWords& words : art) {
        if (words.page != page.number) continue;
        if (says.size() < static_cast<std::size_t>(words.block))
            says.resize(static_cast<std::size_t>(words.block));
        says[static_cast<std::size_t>(words.block - 1)] = words.says;
    }
    const std::vector<std::string_view> lines = pageLines(page);
    return proseOf(lines, says);
}

}  // namespace zelva
