// contentc: turns the page files and picture files into constant
// screen scripts, at build time. Nothing of this runs in the reader.
//
//   contentc pages OUTPUT.cpp PAGES_DIR
//   contentc picture OUTPUT.cpp INPUT.pic
//   contentc font OUTPUT.cpp INPUT.font
//
// A character with no code page 437 byte, a control byte, a page of the wrong
// length, a malformed picture or a glyph of the wrong shape stops the build
// with file, line and column.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/text_console.hpp"
#include "issue/page_layout.hpp"
#include "script/glyph_texts.hpp"
#include "script/screen_script.hpp"

namespace {

using Bytes = std::string;  // code page 437 bytes

// Carries a finished message from fail, readFile or writeFile up to main, which prints it and
// exits with 1. No other exception type is caught there, so a helper that can throw something else
// must turn it into this one, as number does.
struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws "file:line:column: what". Columns count from 1, so 0 means that no single column is to
// blame and leaves that part out. Because it never returns, number and colourStep may end with
// this call and need no return value after it.
[[noreturn]] void fail(const std::string& file, int line, int column, const std::string& what) {
    std::ostringstream out;
    out << file << ':' << line;
    if (column > 0) out << ':' << column;
    out << ": " << what;
    throw BuildError(out.str());
}

// Binary mode passes the bytes on unchanged, so a carriage return before a newline stays in the
// text. An empty file gives an empty string, which splitLines turns into no lines at all.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError(path + ": cannot be read");
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The file's lines; a last line needs no newline.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Stops when start reaches the end, so a closing newline adds no empty line: "a\n" gives one
    // line, while "a\n\nb" gives three with an empty one in the middle.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Pads to at least four hex digits, so a tab reads U+0009. The largest value toCp437 can build
// from four bytes has six digits, which the buffer holds with room to spare.
std::string describe(char32_t cp) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
    return buffer;
}

// UTF-8 to code page 437, one byte per character. `line` and the columns of
// errors are the source's, counted in characters from 1.
Bytes toCp437(const std::string& utf8, const std::string& file, int line, int firstColumn = 1) {
    Bytes out;
    int column = firstColumn;
    // The index moves by a whole sequence inside the body while the column moves by one here, so
    // error columns count characters and not bytes.
    for (std::size_t i = 0; i < utf8.size(); ++column) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The top bits of the lead byte give the sequence length. A stray continuation byte such
        // as 0x96 matches none of the patterns and gets 0, which is refused below together with a
        // sequence cut off by the end of the line.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
            fail(file, line, column, "invalid UTF-8");
        }
        // The shift keeps just the payload bits of the lead byte. For E2 96 88 the length is 3 and
        // the mask 0x0F, so cp starts as 2, becomes 0x96 after the second byte and 0x2588 after
        // the third.
        char32_t cp = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next >> 6) != 2) fail(file, line, column, "invalid UTF-8");
            cp = (cp << 6) | (next & 0x3Fu);
        }
        i += static_cast<std::size_t>(length);
        // Tabs end here, and so does the carriage return of a line ending in "\r\n", since
        // splitLines cuts at the newline alone.
        if (cp < 0x20 || cp == 0x7F) fail(file, line, column, "control character " + describe(cp));
        const std::optional<std::uint8_t> byte = zelva::cp437::byteFor(cp);
        if (!byte) {
            fail(file, line, column,
                 "character " + describe(cp) + " '" +
                     utf8.substr(i - static_cast<std::size_t>(length), static_cast<std::size_t>(length)) +
                     "' has no code page 437 byte");
        }
        // The check on cp above looks at the source character, this one at the byte it became.
        // Code page 437 has pictures for the bytes below 0x20 too, so a printable character could
        // still land on one.
        if (*byte < 0x20 || *byte == 0x7F) {
            fail(file, line, column, "character " + describe(cp) + " is a control byte on screen");
        }
        out.push_back(static_cast<char>(*byte));
    }
    return out;
}

// A C++ string literal for any bytes: octal escapes are at most three
// digits, so they never swallow the character after them.
std::string literal(const Bytes& bytes) {
    // Quotes, backslashes and bytes outside printable ASCII become three octal digits, so 0xDB is
    // written \333. The question mark is escaped as well, because two of them in a row can start a
    // trigraph. The cast to unsigned char matters: a negative char would print far more than three
    // digits.
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(static_cast<char>(c));
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        }
    }
    return out + "\"";
}

// A packed script as a C++ array of chars, its literal split into lines.
std::string packedArray(const std::string& name, const Bytes& bytes) {
    std::string out = "constexpr char " + name + "[] =";
    constexpr std::size_t kChunk = 64;
    if (bytes.empty()) return out + " \"\";\n";
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
        out += "\n    " + literal(bytes.substr(at, kChunk));
    return out + ";\n";
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw BuildError(path + ": cannot be written");
}

// ---- pages -------------------------------------------------------------

constexpr int kNumberedPages = 54;
// These counts are exact, and buildPages refuses a page with one line more or less. Empty lines
// count, so a short page is filled up with them in its file.
constexpr int kNumberedLines = 18;
constexpr int kFinalLines = 13;

void buildPages(const std::string& output, const std::string& dir, const std::string& symbol) {
    std::vector<std::vector<Bytes>> pages;  // each page's lines, its text inline in its script

    for (int page = 1; page <= kNumberedPages + 1; ++page) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.txt", page);
        const bool final = page > kNumberedPages;
        const std::string file = dir + "/" + (final ? std::string("final.txt") : std::string(name));
        const std::vector<std::string> lines = splitLines(readFile(file));
        const int want = final ? kFinalLines : kNumberedLines;
        if (static_cast<int>(lines.size()) != want) {
            fail(file, static_cast<int>(lines.size()), 0,
                 "page has " + std::to_string(lines.size()) + " lines, a " + (final ? "final" : "numbered") +
                     " page has " + std::to_string(want));
        }
        std::vector<Bytes> texts;
        for (std::size_t i = 0; i < lines.size(); ++i)
            texts.push_back(toCp437(lines[i], file, static_cast<int>(i + 1)));
        pages.push_back(std::move(texts));
    }

    std::ostringstream out;
    out << "// Made by contentc from issue/pages; edit the pages, not this file.\n"
        << "#include \"issue/built_in_issue.hpp\"\n\nnamespace zelva {\n\nnamespace {\n\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<zelva::Step> steps{zelva::Step::clear(), zelva::Step::move(zelva::kPageBodyRow, 1)};
        for (const Bytes& text : pages[p]) steps.push_back(zelva::Step::line(text));
        out << packedArray("kPage" + std::to_string(p + 1), zelva::packSteps(steps));
    }
    out << "\nconstexpr IssuePage kPages[] = {\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const bool final = p + 1 > kNumberedPages;
        const std::string name = "kPage" + std::to_string(p + 1);
        out << "    {{{" << name << ", sizeof " << name << " - 1}, "
            << zelva::pageScriptId(static_cast<int>(p + 1)) << "}, ";
        if (final) {
            out << "{}";  // the final page has no number
        } else {
            out << '"' << p + 1 << '"';
        }
        out << "},\n";
    }
    out << "};\n\n}  // namespace\n\nconst IssueContent " << symbol << "{kPages};\n\n}  // namespace zelva\n";
    writeFile(output, out.str());
}

// ---- pictures ----------------------------------------------------------

struct Pair {
    int foreground;
    int background;
    // Compares the colours themselves, so two legend characters that stand for the same pair cause
    // no colour step between them.
    bool operator==(const Pair&) const = default;
};

// A word of a header line and the column it starts in, counted in
// characters from 1 as in every error.
struct Word {
    std::string text;
    int column;
};

// Splits at white space and notes where each word begins. In "é x" the second byte of é is not
// counted, so x is at column 3. The cast before isspace is needed because a negative char is
// outside the range that function accepts.
std::vector<Word> words(const std::string& line) {
    std::vector<Word> out;
    int column = 0;
    bool inWord = false;
    for (const char c : line) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;  // not a UTF-8 continuation
        if (std::isspace(static_cast<unsigned char>(c))) {
            inWord = false;
            continue;
        }
        if (!inWord) out.push_back({{}, column});
        inWord = true;
        out.back().text.push_back(c);
    }
    return out;
}

// Takes the word only if stoi used it up: "12x" stops after two characters and falls through to
// the error. The call to fail stands outside the try on purpose, as the handler for std::exception
// would swallow the BuildError it throws.
int number(const Word& word, const std::string& file, int line) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(word.text, &used);
        if (used == word.text.size()) return value;
    } catch (const std::exception&) {
    }
    fail(file, line, word.column, "'" + word.text + "' is not a number");
}

// A number the console takes for `what`: anything outside its range would
// only fail when the reader plays the step.
int numberIn(const Word& word, int low, int high, const char* what, const std::string& file, int line) {
    const int value = number(word, file, line);
    if (value < low || value > high) {
        fail(file, line, word.column,
             std::string(what) + " " + word.text + " is outside " + std::to_string(low) + "-" +
                 std::to_string(high));
    }
    return value;
}

// Every number a step takes has been checked against its range.
std::int16_t small(int value) {
    return static_cast<std::int16_t>(value);
}

int foreground(const Word& word, const std::string& file, int line) {
    return numberIn(word, 0, zelva::TextConsole::kMaxForeground, "foreground", file, line);
}

int background(const Word& word, const std::string& file, int line) {
    return numberIn(word, 0, zelva::TextConsole::kMaxBackground, "background", file, line);
}

// "colour F" or "colour F B", the word "colour" at w[at].
zelva::Step colourStep(const std::vector<Word>& w, std::size_t at, const std::string& file, int line) {
    if (w.size() == at + 2) return zelva::Step::colour(small(foreground(w[at + 1], file, line)));
    if (w.size() == at + 3) {
        return zelva::Step::colour(small(foreground(w[at + 1], file, line)),
                                   small(background(w[at + 2], file, line)));
    }
    fail(file, line, w[at].column, "colour takes a foreground and maybe a background");
}

zelva::Step setupStep(const std::vector<Word>& w, const std::string& file, int line) {
    if (w.size() == 2 && w[1].text == "clear") return zelva::Step::clear();
    if (w.size() >= 3 && w[1].text == "colour") return colourStep(w, 1, file, line);
    if (w.size() == 4 && w[1].text == "move") {
        return zelva::Step::move(small(numberIn(w[2], 1, zelva::kRows, "row", file, line)),
                                 small(numberIn(w[3], 1, zelva::kColumns, "column", file, line)));
    }
    if (w.size() < 2) fail(file, line, w[0].column, "'begin' needs a step");
    fail(file, line, w[1].column, "unknown step '" + w[1].text + "'");
}

// A line of a glyph or colour layer, with its place in the file for errors.
struct LayerLine {
    int line;
    std::string text;
};

// The pictures the reader declares (screens/built_in_screens.hpp): the
// generated file defines one of them, so any other name would only fail
// when that file is compiled, far from the line that is wrong.
constexpr const char* kPictureNames[] = {"TitleScreen", "PageFrame", "ClosingScreen"};

// A picture file read into its header and its two layers, not yet checked
// against each other.
struct PictureSource {
    std::string name;
    int nameLine = 0;
    std::vector<zelva::Step> begin, end;  // steps before the first cell and after the last
    std::map<char, Pair> legend;
    std::map<char, int> legendLines;  // where each pair was given
    std::vector<LayerLine> glyphRows, colourRows;
};

// Handles one line from before the layers, dispatching on its first word and storing the result in
// picture. After the last cell just colour steps are possible: 'end' with anything else falls
// through to the unknown line error.
void readHeaderLine(PictureSource& picture, const std::string& line, const std::string& file, int lineNo) {
    const std::vector<Word> w = words(line);
    if (w.empty()) fail(file, lineNo, 1, "a line of only spaces; leave a blank line empty");
    if (w[0].text == "script" && w.size() == 2) {
        if (picture.nameLine != 0) {
            fail(file, lineNo, 1,
                 "a second 'script' line; the first is on line " + std::to_string(picture.nameLine));
        }
        bool known = false;
        for (const char* name : kPictureNames) known = known || w[1].text == name;
        if (!known) {
            fail(file, lineNo, w[1].column,
                 "unknown script '" + w[1].text + "'; a picture is TitleScreen, PageFrame or ClosingScreen");
        }
        picture.name = w[1].text;
        picture.nameLine = lineNo;
    } else if (w[0].text == "begin") {
        picture.begin.push_back(setupStep(w, file, lineNo));
    } else if (w[0].text == "end" && w.size() >= 3 && w[1].text == "colour") {
        // The key has to be a single byte, because readRow and appendRowSteps take one byte of the
        // colour row per cell.
        picture.end.push_back(colourStep(w, 1, file, lineNo));
    } else if (w[0].text == "pair" && w.size() == 4 && w[1].text.size() == 1) {
        const char key = w[1].text[0];
        // In a colour row the first '|' ends the cells, so a pair with that name could never be
        // used and would cut the row short.
        if (key == '|') fail(file, lineNo, w[1].column, "'|' cannot name a colour pair");
        // A second pair for the same character would quietly recolour every
        // cell the first one meant.
        if (const auto given = picture.legendLines.find(key); given != picture.legendLines.end()) {
            fail(file, lineNo, w[1].column,
                 std::string("pair '") + key + "' is given again; the first is on line " +
                     std::to_string(given->second));
        }
        picture.legend[key] = Pair{foreground(w[2], file, lineNo), background(w[3], file, lineNo)};
        picture.legendLines[key] = lineNo;
    } else {
        fail(file, lineNo, 1, "unknown line '" + line + "'");
    }
}

// Sorts the file's lines into header lines and the rows of each layer.
PictureSource readPicture(const std::string& file) {
    const std::vector<std::string> lines = splitLines(readFile(file));
    PictureSource picture;
    // The lines "glyphs" and "colours" switch this state, and it decides how the lines after them
    // are taken. They cannot be mistaken for rows, since a row needs a '|'.
    enum { Header, Glyphs, Colours } part = Header;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        const std::string& line = lines[i];
        // Holds inside the layers too, so a blank line there neither makes a row nor shifts the
        // row numbers. A blank screen row has to be written out with its cells and its '|'.
        if (line.empty()) continue;
        if (line[0] == '#') {
            // In a layer it is a row gone wrong; skipping it would drop the row unseen.
            if (part != Header) {
                fail(file, lineNo, 1,
                     std::string("a comment inside the ") + (part == Glyphs ? "glyph" : "colour") +
                         " layer; no row there can start with '#'");
            }
            continue;
        }
        if (line == "glyphs") {
            part = Glyphs;
        } else if (line == "colours") {
            part = Colours;
        } else if (part == Glyphs) {
            picture.glyphRows.push_back({lineNo, line});
        } else if (part == Colours) {
            picture.colourRows.push_back({lineNo, line});
        } else {
            readHeaderLine(picture, line, file, lineNo);
        }
    }
    if (picture.name.empty()) fail(file, 1, 0, "no 'script NAME' line");
    // Rows of the two layers are matched by position alone, and pictureSteps uses one index for
    // both, so the counts must agree before it runs.
    if (picture.glyphRows.size() != picture.colourRows.size()) {
        fail(file, picture.colourRows.empty() ? 1 : picture.colourRows.back().line, 0,
             std::to_string(picture.glyphRows.size()) + " glyph rows but " +
                 std::to_string(picture.colourRows.size()) + " colour rows");
    }
    return picture;
}

// What follows a row's cells. For cells AB, 'line' prints A as a run and B as a line; 'run+line'
// prints both as runs and adds an empty line step; 'fill' prints both as runs and adds nothing.
enum class RowEnding { Fill, Line, RunLine };

// One screen row, its two layers checked against each other.
struct PictureRow {
    Bytes cells;
    std::string colours;  // one colour character per cell
    int colourLine;       // where the colours were written, for errors
    RowEnding ending;
};

PictureRow readRow(int row, const LayerLine& glyphs, const LayerLine& colours, const std::string& file) {
    const auto& [glyphLine, glyphText] = glyphs;
    const auto& [colourLine, colourText] = colours;
    // The last '|' closes the glyphs, so the character can also be a cell: "a|b|" has the cells
    // a|b. The colour row is cut at its first '|' instead, as no pair can have that name and the
    // ending follows it.
    const std::size_t glyphEnd = glyphText.rfind('|');
    if (glyphEnd == std::string::npos) fail(file, glyphLine, 0, "row " + std::to_string(row) + " has no '|'");
    PictureRow out{toCp437(glyphText.substr(0, glyphEnd), file, glyphLine), {}, colourLine, {}};

    const std::size_t colourEnd = colourText.find('|');
    if (colourEnd == std::string::npos) {
        fail(file, colourLine, 0, "colour row " + std::to_string(row) + " has no '|'");
    }
    out.colours = colourText.substr(0, colourEnd);
    const std::vector<Word> ending = words(colourText.substr(colourEnd + 1));
    if (ending.size() == 1 && ending[0].text == "fill") {
        out.ending = RowEnding::Fill;
    } else if (ending.size() == 1 && ending[0].text == "line") {
        out.ending = RowEnding::Line;
    } else if (ending.size() == 1 && ending[0].text == "run+line") {
        out.ending = RowEnding::RunLine;
    } else {
        // colourEnd counts from 0, so the '|' is at column colourEnd + 1 and the ending starts one
        // further on.
        fail(file, colourLine, static_cast<int>(colourEnd + 2),
             "row " + std::to_string(row) + " must end with fill, line or run+line");
    }

    const std::size_t width = out.cells.size();
    // The glyphs are compared after conversion, when each character is one byte. Before it, a
    // box-drawing character would count as three.
    if (out.colours.size() != width) {
        fail(file, colourLine, 0,
             "row " + std::to_string(row) + " has " + std::to_string(width) + " glyphs but " +
                 std::to_string(out.colours.size()) + " colours");
    }
    if (width == 0) fail(file, glyphLine, 0, "row " + std::to_string(row) + " is empty");
    if (width > 80) fail(file, glyphLine, 81, "row " + std::to_string(row) + " is wider than 80");
    // A fill row gets no line step, so its cells alone have to make up the full 80.
    if (out.ending == RowEnding::Fill && width != 80) {
        fail(file, colourLine, 0,
             "row " + std::to_string(row) + " ends with fill but has " + std::to_string(width) +
                 " cells, not 80");
    }
    return out;
}

// The row's print steps, each cell alone, with a colour step wherever the
// pair changes from the cell before (`current`, carried from row to row).
void appendRowSteps(const PictureRow& row, const std::map<char, Pair>& legend, std::optional<Pair>& current,
                    std::vector<zelva::Step>& steps, const std::string& file) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const auto found = legend.find(row.colours[c]);
        if (found == legend.end()) {
            fail(file, row.colourLine, static_cast<int>(c + 1),
                 std::string("colour '") + row.colours[c] + "' has no pair line");
        }
        if (!current || !(*current == found->second)) {
            current = found->second;
            steps.push_back(zelva::Step::colour(small(current->foreground), small(current->background)));
        }
        const bool last = c + 1 == row.cells.size();
        const std::string_view glyph = zelva::glyphText(static_cast<unsigned char>(row.cells[c]));
        steps.push_back(last && row.ending == RowEnding::Line ? zelva::Step::line(glyph)
                                                              : zelva::Step::run(glyph));
    }
    if (row.ending == RowEnding::RunLine) steps.push_back(zelva::Step::line({}));
}

std::vector<zelva::Step> pictureSteps(const PictureSource& picture, const std::string& file) {
    std::vector<zelva::Step> steps = picture.begin;
    std::optional<Pair> current;
    for (std::size_t r = 0; r < picture.glyphRows.size(); ++r) {
        const PictureRow row =
            readRow(static_cast<int>(r + 1), picture.glyphRows[r], picture.colourRows[r], file);
        appendRowSteps(row, picture.legend, current, steps, file);
    }
    steps.insert(steps.end(), picture.end.begin(), picture.end.end());
    return steps;
}

std::string pictureCpp(const std::string& file, const std::string& name,
                       const std::vector<zelva::Step>& steps) {
    std::ostringstream out;
    out << "// Made by contentc from " << file << "; edit the picture, not this file.\n"
        << "#include \"screens/built_in_screens.hpp\"\n\nnamespace zelva {\n\nnamespace {\n\n"
        << packedArray("kSteps", zelva::packSteps(steps)) << "\n}  // namespace\n\nconst ScreenScript k"
        << name << "{{kSteps, sizeof kSteps - 1}, k" << name << "Id};\n\n}  // namespace zelva\n";
    return out.str();
}

void buildPicture(const std::string& output, const std::string& file) {
    const PictureSource picture = readPicture(file);
    // The arguments are worked out before writeFile is entered, so a picture with an error never
    // touches the output file.
    writeFile(output, pictureCpp(file, picture.name, pictureSteps(picture, file)));
}

// The VGA font: 256 glyphs in order, each a `glyph 0xNN` line (a comment may
// follow it) and 16 rows of 8 '#' or '.'. Blank and '#' comment lines only
// between glyphs: inside one, every line is a row.
constexpr int kFontGlyphs = 256;
constexpr int kFontRows = 16;
// One bit per pixel, so a row fits the single byte glyphRow returns. A wider font would need
// another type there and another mask.
constexpr int kFontColumns = 8;

std::string glyphName(int glyph) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "glyph 0x%02X", glyph);
    return buffer;
}

bool blankOrComment(const std::string& line) {
    return line.empty() || line[0] == '#';
}

int glyphHeader(const std::string& line, const std::string& file, int lineNo) {
    const std::string prefix = "glyph 0x";
    const auto hex = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    };
    // The length is tested before the digits are read, and the order of the conditions keeps the
    // indexes inside the line. "glyph 0x41 A" gives 65, while "glyph 0x4a" and "glyph 0x041" are
    // refused, the latter because a space must follow the second digit.
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 2 ||
        !hex(line[prefix.size()]) || !hex(line[prefix.size() + 1]) ||
        (line.size() > prefix.size() + 2 && line[prefix.size() + 2] != ' ')) {
        fail(file, lineNo, 1, "expected 'glyph 0xNN' (two upper-case hex digits), found '" + line + "'");
    }
    return std::stoi(line.substr(prefix.size(), 2), nullptr, 16);
}

std::uint8_t glyphRow(const std::string& line, int glyph, const std::string& file, int lineNo) {
    std::uint8_t bits = 0;
    for (std::size_t x = 0; x < line.size() && x < kFontColumns; ++x) {
        if (line[x] != '#' && line[x] != '.') {
            fail(file, lineNo, static_cast<int>(x + 1),
                 glyphName(glyph) + ": '" + std::string(1, line[x]) + "' is neither '#' nor '.'");
        }
        // The leftmost pixel is the highest bit: "#.#....." gives 0x80 + 0x20 = 160.
        if (line[x] == '#') bits = static_cast<std::uint8_t>(bits | (0x80u >> x));
    }
    // Checked after the loop, so a wrong character among the first eight is reported with its
    // column before a wrong length is.
    if (line.size() != kFontColumns) {
        fail(file, lineNo, 0,
             glyphName(glyph) + ": a row of " + std::to_string(line.size()) + " pixels, not 8");
    }
    return bits;
}

std::vector<std::vector<std::uint8_t>> readFont(const std::string& file) {
    const std::vector<std::string> lines = splitLines(readFile(file));
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::size_t i = 0;
    while (i < lines.size()) {
        const int lineNo = static_cast<int>(i + 1);
        if (blankOrComment(lines[i])) {
            ++i;
            continue;
        }
        const int glyph = glyphHeader(lines[i], file, lineNo);
        const int expected = static_cast<int>(glyphs.size());
        // The number must equal the count of glyphs read so far, which rules out gaps, repeats and
        // a changed order. It also stops a 257th glyph, as two hex digits reach no further than
        // 255.
        if (glyph != expected) {
            fail(file, lineNo, 0, glyphName(glyph) + " where " + glyphName(expected) + " comes next");
        }
        std::vector<std::uint8_t> rows;
        // The first ++i steps over the header, and after 16 rows i is at the line behind the
        // glyph, where the outer loop goes on.
        for (++i; rows.size() < kFontRows; ++i) {
            const int rowLine = static_cast<int>(i + 1);
            // A row may start with '#': inside a glyph only an empty line or
            // the next header ends it early.
            if (i >= lines.size() || lines[i].empty() || lines[i].rfind("glyph", 0) == 0) {
                fail(file, rowLine, 0,
                     glyphName(glyph) + " has " + std::to_string(rows.size()) + " rows, not 16");
            }
            rows.push_back(glyphRow(lines[i], glyph, file, rowLine));
        }
        glyphs.push_back(rows);
    }
    // More than 256 cannot get this far, so this catches a font that ends too early, an empty file
    // included.
    if (glyphs.size() != kFontGlyphs) {
        fail(file, static_cast<int>(lines.size()), 0,
             "the font has " + std::to_string(glyphs.size()) + " glyphs, not 256");
    }
    return glyphs;
}

void buildFont(const std::string& output, const std::string& file) {
    const std::vector<std::vector<std::uint8_t>> glyphs = readFont(file);
    std::ostringstream out;
    out << "// Made by contentc from " << file << "; edit the font, not this file.\n"
        << "#include \"console/vga/vga_font.hpp\"\n\nnamespace zelva {\n\n"
        << "const std::array<VgaGlyph, 256> kVgaFont = {{\n";
    for (const std::vector<std::uint8_t>& rows : glyphs) {
        out << "    {{";
        // The cast makes the stream write a number; a std::uint8_t would come out as a character.
        for (std::size_t r = 0; r < rows.size(); ++r) out << (r ? ", " : "") << static_cast<int>(rows[r]);
        out << "}},\n";
    }
    out << "}};\n\n}  // namespace zelva\n";
    writeFile(output, out.str());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if ((args.size() == 3 || args.size() == 4) && args[0] == "pages") {
            // Each edition's pages are a library of their own, named apart
            // so that a test can hold one edition against the other.
            buildPages(args[1], args[2], args.size() == 4 ? args[3] : "kBuiltInIssue");
        } else if (args.size() == 3 && args[0] == "picture") {
            buildPicture(args[1], args[2]);
        } else if (args.size() == 3 && args[0] == "font") {
            buildFont(args[1], args[2]);
        } else {
            std::fprintf(
                stderr,
                "usage: contentc pages OUTPUT.cpp DIR [NAME] | contentc picture OUTPUT.cpp FILE.pic | "
                "contentc font OUTPUT.cpp FILE.font\n");
            return 2;
        }
    } catch (const BuildError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
