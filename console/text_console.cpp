/*
 * Printed text goes from printRun or printLine through print, which may break the row first, to
 * put, which acts on control bytes and hands the rest to writeGlyph. These steps share the print
 * position, the current attribute and dirty_, which marks the grid as changed until present gives
 * it to the platform. Normal output scrolls rows 1 to kWindowRows and leaves row kRows in place,
 * while the fatal report has its own writer that scrolls the whole screen. Polling, waiting and
 * ending the run present first, so what was drawn is on show by then.
 */
#include "console/text_console.hpp"

#include "console/key_table.hpp"

#include <algorithm>

namespace zelva {

namespace {

// The bytes that act instead of printing a glyph.
enum ControlByte : std::uint8_t {
    kBell = 7,
    kTab = 9,
    kLineFeed = 10,
    kHome = 11,
    kFormFeed = 12,
    kCarriageReturn = 13,
    kCursorRight = 28,
    kCursorLeft = 29,
    kCursorUp = 30,
    kCursorDown = 31,
};
constexpr std::uint8_t kBlank = 32;

constexpr const char* kIllegalFunctionCallText = "Illegal function call";

[[noreturn]] void failIllegalCall() {
    throw RunFailure(kIllegalFunctionCall, kIllegalFunctionCallText);
}

// Packs the colours into one byte: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
// Foreground 20 on background 9 gives 4 + 16 * 1 + 128 = 148.
std::uint8_t makeAttribute(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 15) + 16 * (background & 7) +
                                     (foreground >= 16 ? 128 : 0));
}

}  // namespace

TextConsole::TextConsole(Platform& platform, CursorPosition start)
    : platform_(platform), row_(start.row), column_(start.column) {}

void TextConsole::clearScreen() {
    fill(1, kRows);
    row_ = 1;
    column_ = 1;
}

// Both rows are included. The cells are filled as one pointer range, so the grid must keep its
// rows one after another without gaps. The blanks take the current attribute.
void TextConsole::fill(int fromRow, int toRow) {
    const Cell blank{kBlank, attribute_};
    std::fill(&grid_.at(fromRow, 1), &grid_.at(toRow, kColumns) + 1, blank);
    dirty_ = true;
}

void TextConsole::setColour(std::optional<int> foreground, std::optional<int> background) {
    // Check both before changing either: a failing call changes nothing.
    if (foreground && (*foreground < 0 || *foreground > kMaxForeground)) failIllegalCall();
    if (background && (*background < 0 || *background > kMaxBackground)) failIllegalCall();
    // The colours are kept as given, not cut to their bits, so a later call with just a background
    // still finds a blinking foreground such as 20.
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
    attribute_ = makeAttribute(foreground_, background_);
}

void TextConsole::moveCursor(std::optional<int> row, std::optional<int> column) {
    if (row && (*row < 1 || *row > kRows)) failIllegalCall();
    if (column && (*column < 1 || *column > kColumns)) failIllegalCall();
    if (row) row_ = *row;
    if (column) column_ = *column;  // a given column ends a pending wrap
}

void TextConsole::printRun(std::string_view text) {
    print(text);
}

void TextConsole::printLine(std::string_view text) {
    print(text);
    // Eighty glyphs from column 1 leave the wrap pending, so this break ends that same row and no
    // blank row follows.
    lineBreak();
}

void TextConsole::print(std::string_view text) {
    if (text.empty()) return;
    // Fit rule: a text that does not fit in the rest of the row starts on the
    // next one, unless it already starts in column 1.
    const int left = column_ == kPendingWrap ? 0 : kPendingWrap - column_;
    // From column 71 ten bytes fit, and eleven move to the next row. Control bytes count towards
    // the size too. A text longer than a whole row is split later by writeGlyph.
    if (static_cast<int>(text.size()) > left && column_ != 1) lineBreak();
    for (char c : text) put(static_cast<std::uint8_t>(c));
}

void TextConsole::put(std::uint8_t byte) {
    switch (byte) {
        case kBell:
            platform_.beep();
            return;
        case kTab:
            // Writes at least one blank, then goes on to the next stop: from column 1 or 8 to 9,
            // from 73 to the pending wrap at 81.
            do writeGlyph(kBlank);
            while ((column_ - 1) % 8 != 0);
            return;
        case kLineFeed:
        case kCarriageReturn:
            lineBreak();
            return;
        case kHome:
            row_ = 1;
            column_ = 1;
            return;
        case kFormFeed:
            clearScreen();
            return;
        case kCursorRight:
            if (column_ >= kColumns) {
                if (row_ < kWindowRows) {
                    ++row_;
                    column_ = 1;
                }
            } else {
                ++column_;
            }
            return;
        case kCursorLeft:
            if (column_ > 1) {
                // A pending wrap counts as column 81, so one step left lands on column 80.
                column_ = std::min(column_, kPendingWrap) - 1;
            } else if (row_ > 1 && row_ != kRows) {
                --row_;
                column_ = kColumns;
            }
            return;
        case kCursorUp:
            if (row_ > 1 && row_ <= kWindowRows) --row_;
            return;
        case kCursorDown:
            if (row_ < kWindowRows) ++row_;
            return;
        default:
            writeGlyph(byte);
    }
}

void TextConsole::writeGlyph(std::uint8_t glyph) {
    // The wrap waits until another glyph needs room, so filling column 80 of the last window row
    // does not scroll yet.
    if (column_ == kPendingWrap) lineBreak();
    grid_.at(row_, column_) = Cell{glyph, attribute_};
    ++column_;
    dirty_ = true;
}

void TextConsole::lineBreak() {
    column_ = 1;
    // A break on the bottom row goes back to the window and scrolls that; the bottom row keeps its
    // text.
    if (row_ == kRows) row_ = kWindowRows;
    if (row_ == kWindowRows) {
        scrollWindow();
    } else {
        ++row_;
    }
}

void TextConsole::scrollWindow() {
    std::copy(&grid_.at(2, 1), &grid_.at(kWindowRows, kColumns) + 1, &grid_.at(1, 1));
    fill(kWindowRows, kWindowRows);
}

void TextConsole::present() {
    if (!dirty_) return;
    platform_.present(grid_);
    dirty_ = false;
}

KeyText TextConsole::pollKey() {
    // Everything drawn so far is on show before a poll returns.
    present();
    // The platform's queue is the key buffer, oldest key first.
    while (const std::optional<KeyEvent> event = platform_.takeKey()) {
        const KeyMapping key = mapKey(*event);
        switch (key.kind) {
            case KeyMapping::Skip:  // Ctrl-Break: this same poll goes on
                continue;
            case KeyMapping::Drop:  // taken out; this poll gives nothing
                return {};
            case KeyMapping::Text:
                return key.text;
        }
    }
    return {};
}

void TextConsole::waitForInput() {
    present();
    platform_.waitForInput();
}

void TextConsole::endRun() {
    present();
    // The column may be the pending 81, which is no cell of the grid, so the platform gets 80
    // instead.
    platform_.endRun(grid_, CursorPosition{row_, std::min(column_, kColumns)});
}

void TextConsole::reportText(std::string_view text) {
    for (char c : text) {
        if (column_ > kColumns) reportLineBreak();
        grid_.at(row_, column_).glyph = static_cast<std::uint8_t>(c);
        ++column_;
    }
    dirty_ = true;
}

void TextConsole::reportLineBreak() {
    column_ = 1;
    if (row_ < kRows) {
        ++row_;
        return;
    }
    // The report is plain text on the whole screen: all 25 rows scroll.
    std::copy(&grid_.at(2, 1), &grid_.at(kRows, kColumns) + 1, &grid_.at(1, 1));
    std::fill(&grid_.at(kRows, 1), &grid_.at(kRows, kColumns) + 1, Cell{kBlank, attribute_});
    dirty_ = true;
}

void TextConsole::reportFatal(const char* message, FailureLocation where) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char address[10];
    const std::uint16_t numbers[2] = {where.segment, where.offset};
    for (int n = 0; n < 2; ++n) {
        // The highest digit comes first, and n * 5 leaves index 4 free for the colon: 0x12AB and
        // 0x0040 become 12AB:0040.
        for (int i = 0; i < 4; ++i) address[n * 5 + i] = kHex[(numbers[n] >> (12 - 4 * i)) & 15];
    }
    address[4] = ':';

    column_ = std::min(column_, kColumns);
    reportLineBreak();
    reportText(message ? message : "Unprintable error");
    for (std::string_view piece :
         {" in ", "line ", "No line number in ", "module ", "ZELVA-03", " at address "}) {
        reportText(piece);
    }
    reportText(std::string_view(address, sizeof address - 1));
    reportLineBreak();
    reportLineBreak();
    reportText("Hit any key to return to system");
    present();

    platform_.pause();
    // Keys already queued are thrown away, so that the loop below ends on a key taken after the
    // pause.
    while (platform_.takeKey()) {
    }
    while (!platform_.takeKey()) {
        present();
        platform_.waitForInput();
    }
    reportLineBreak();
    endRun();
}

}  // namespace zelva
