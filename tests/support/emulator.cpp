#include "tests/support/emulator.hpp"

#include <array>
#include <cstdint>

#include "tests/support/cp437_glyphs.hpp"

namespace zelva {
namespace {

// The xterm palette's fixed part: the 6x6x6 cube and the grey ramp.
std::uint32_t xtermColour(int index) {
    // The ramp runs from 0x080808 at index 232 to 0xEEEEEE at 255, in steps of 10.
    if (index >= 232) {
        std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    // Holds for indexes from 16 up, as a lower one would give a negative n. Index 83 gives n = 67,
    // so the levels are 1, 5 and 1 and the colour is 0x5FFF5F.
    int n = index - 16;
    return kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 | kLevels[n % 6];
}

}  // namespace

int nearestIndex(int colour) {
    auto channel = [](std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); };
    int best = -1;
    long bestDistance = 0;
    // Starts at 16 because the first 16 entries are the ones a theme may change.
    for (int index = 16; index < 256; ++index) {
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            long d = channel(kVgaPalette[static_cast<std::size_t>(colour)], shift) -
                     channel(xtermColour(index), shift);
            distance += d * d;
        }
        // The strict comparison keeps the lowest index when two are equally near.
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

bool isColour(const VTermColor& got, ColourForm form, int colour) {
    constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Worked out once for all 16 colours, since each search goes through 240 entries and this
    // check runs twice for a matching cell.
    static const auto kNearest = [] {
        std::array<int, 16> nearest{};
        for (int c = 0; c < 16; ++c) nearest[static_cast<std::size_t>(c)] = nearestIndex(c);
        return nearest;
    }();
    switch (form) {
        case ColourForm::Palette256:
            return VTERM_COLOR_IS_INDEXED(&got) &&
                   got.indexed.idx == kNearest[static_cast<std::size_t>(colour)];
        case ColourForm::Basic16:
            // The low three bits are reordered and the bright bit is kept: colour 12 is 4 with the
            // bright bit, so it must arrive as 1 + 8 = 9.
            return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == kAnsiOrder[colour & 7] + (colour & 8);
        case ColourForm::Direct:
            return VTERM_COLOR_IS_RGB(&got) &&
                   (std::uint32_t{got.rgb.red} << 16 | std::uint32_t{got.rgb.green} << 8 | got.rgb.blue) ==
                       kVgaPalette[static_cast<std::size_t>(colour)];
    }
    return false;
}

int colourNumber(const VTermColor& got) {
    if (VTERM_COLOR_IS_INDEXED(&got)) return got.indexed.idx;
    if (VTERM_COLOR_IS_RGB(&got)) return got.rgb.red << 16 | got.rgb.green << 8 | got.rgb.blue;
    return -1;
}

Emulator::Emulator(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    static const VTermScreenCallbacks kCallbacks = [] {
        VTermScreenCallbacks callbacks{};
        callbacks.settermprop = &Emulator::onSetProperty;
        return callbacks;
    }();
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &Emulator::onOutput, this);
}

Emulator::~Emulator() {
    // Frees the screen and the state as well, which belong to the VTerm.
    vterm_free(vt_);
}

void Emulator::feed(std::string_view bytes) {
    // libvterm 0.1 loses a character whose UTF-8 bytes are split between
    // two writes, as reads from a pseudo-terminal split them now and then:
    // an incomplete character at the end waits for the rest.
    pending_.append(bytes);
    std::size_t whole = pending_.size();
    std::size_t lead = whole;
    int following = 0;
    // Steps back over at most three continuation bytes to reach the byte that should start the
    // last character.
    while (lead > 0 && following < 3 && (static_cast<unsigned char>(pending_[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++following;
    }
    if (lead > 0) {
        const auto byte = static_cast<unsigned char>(pending_[lead - 1]);
        const int needed = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        // With "a\xe2\x96" pending, one continuation byte follows a lead that needs two, so whole
        // becomes 1: "a" goes on and the other two bytes wait for the next feed.
        if (needed > following) whole = lead - 1;
    }
    // libvterm 0.1 also keeps the start of a character cut short (by a
    // program stopped in the middle of writing it) across the codes that
    // follow, and shows it later as a replacement character in front of
    // another glyph. A terminal shows it where it was cut: so does this.
    std::string text;
    for (std::size_t at = 0; at < whole;) {
        const auto byte = static_cast<unsigned char>(pending_[at]);
        // A size of 0 marks a continuation byte with no lead before it.
        const std::size_t size = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        std::size_t good = 1;
        // Counts the bytes that really belong to the character. For "\xe2\x96\x1b" it stops at 2
        // of 3, because the escape is no continuation byte.
        while (size > 1 && good < size && at + good < whole &&
               (static_cast<unsigned char>(pending_[at + good]) & 0xC0) == 0x80)
            ++good;
        if (size == 0 || good < size) {
            // One U+FFFD in UTF-8 stands for the whole cut character, and reading resumes at the
            // byte that broke it off, so a following escape code keeps its effect.
            text += "\xef\xbf\xbd";
            at += size == 0 ? 1 : good;
        } else {
            text.append(pending_, at, size);
            at += size;
        }
    }
    vterm_input_write(vt_, text.data(), text.size());
    // Only the unfinished tail stays, at the front, where the next feed completes it.
    pending_.erase(0, whole);
}

void Emulator::reset() {
    // libvterm 0.1 turns the modes off but stays on the alternate screen:
    // leaving it first, as the reset does on a terminal.
    feed(
        "\x1b[?1047l\x1b"
        "c");
}

VTermScreenCell Emulator::cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
}

VTermPos Emulator::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
}

::testing::AssertionResult Emulator::showsRow(int screenRow, const ScreenGrid& grid, int gridRow, int width,
                                              ColourForm form) const {
    for (int column = 1; column <= width; ++column) {
        const Cell& want = grid.at(gridRow, column);
        VTermScreenCell got = cell(screenRow, column - 1);
        char32_t glyph = kCp437Glyphs[want.glyph].shown;
        const int fg = want.foreground();
        const int bg = want.background();
        const bool blink = want.blinks();
        // An erased cell holds no character; it shows blank like a space.
        const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
        bool same = shown == glyph && got.chars[1] == 0 && got.width == 1 && isColour(got.fg, form, fg) &&
                    isColour(got.bg, form, bg) && got.attrs.blink == blink && !got.attrs.bold &&
                    !got.attrs.underline && !got.attrs.reverse && !got.attrs.italic;
        if (!same) {
            return ::testing::AssertionFailure()
                   << "row " << gridRow << " column " << column << ": want glyph " << std::hex
                   << static_cast<std::uint32_t>(glyph) << std::dec << " colours " << fg << " on " << bg
                   << " blink " << blink << ", got glyph " << std::hex << got.chars[0] << " fg "
                   << colourNumber(got.fg) << " bg " << colourNumber(got.bg) << std::dec << " blink "
                   << got.attrs.blink;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Emulator::shows(const ScreenGrid& grid, ColourForm form) const {
    // Looks at kRows by kColumns cells from the top left corner; what a larger emulator shows
    // beyond them is not compared.
    for (int row = 1; row <= kRows; ++row) {
        if (auto result = showsRow(row - 1, grid, row, kColumns, form); !result) return result;
    }
    return ::testing::AssertionSuccess();
}

std::u32string Emulator::text(int row) const {
    std::u32string line;
    for (int column = 0; column < columns_; ++column) {
        char32_t c = cell(row, column).chars[0];
        // An erased cell becomes a space so that the characters after a gap keep their column.
        line += c == 0 ? U' ' : c;
    }
    while (!line.empty() && line.back() == U' ') line.pop_back();
    return line;
}

std::vector<std::u32string> Emulator::lines() const {
    std::vector<std::u32string> all;
    for (int row = 0; row < rows_; ++row) all.push_back(text(row));
    return all;
}

void Emulator::resize(int rows, int columns) {
    // text and lines loop up to these two, so they must change together with libvterm's own size.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
}

std::string Emulator::paste(std::string_view text) {
    const std::string before = takeReplies();
    vterm_keyboard_start_paste(vt_);
    std::string sent = takeReplies();
    sent += text;
    vterm_keyboard_end_paste(vt_);
    sent += takeReplies();
    replies_ = before;
    return sent;
}

int Emulator::onSetProperty(VTermProp property, VTermValue* value, void* self) {
    auto* emulator = static_cast<Emulator*>(self);
    if (property == VTERM_PROP_ALTSCREEN) emulator->alternateScreen_ = value->boolean;
    if (property == VTERM_PROP_CURSORVISIBLE) emulator->cursorVisible_ = value->boolean;
    return 1;
}

// Static because libvterm calls a plain function; self is the pointer given in the constructor.
void Emulator::onOutput(const char* bytes, std::size_t size, void* self) {
    static_cast<Emulator*>(self)->replies_.append(bytes, size);
}

}  // namespace zelva
