#pragma once
// The 80x25 colour text console: the grid, the print position with its
// pending wrap, the current colours, printing with the old wrap and scroll
// rules, and the key poll. It never writes terminal bytes; it hands the grid
// to its Platform.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/failure.hpp"
#include "console/key_text.hpp"
#include "console/platform.hpp"
#include "console/screen_grid.hpp"

namespace zelva {

class TextConsole {
public:
    static constexpr int kPendingWrap = kColumns + 1;

    explicit TextConsole(Platform& platform, CursorPosition start = {1, 1});

    // The colours setColour takes: foregrounds 16-31 blink, backgrounds
    // 8-15 show as 0-7. Rows and columns run from 1 to kRows and kColumns.
    static constexpr int kMaxForeground = 31;
    static constexpr int kMaxBackground = 15;

    void clearScreen();
    // Absent operands keep their value; out-of-range ones fail with code 5
    // and change nothing.
    void setColour(std::optional<int> foreground, std::optional<int> background);
    void moveCursor(std::optional<int> row, std::optional<int> column);
    void printRun(std::string_view text);
    void printLine(std::string_view text);
    KeyText pollKey();
    // Lets the platform sleep until a key may be waiting. Polling stays the
    // way keys are read; this only stops an empty poll loop from spinning.
    void waitForInput();
    void endRun();
    void reportFatal(const char* message, FailureLocation where);

    const ScreenGrid& grid() const { return grid_; }
    int row() const { return row_; }
    int column() const { return column_; }  // 81 is the pending wrap
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    std::uint8_t attribute() const { return attribute_; }

private:
    void print(std::string_view text);
    void put(std::uint8_t byte);
    void writeGlyph(std::uint8_t glyph);
    void lineBreak();
    void scrollWindow();
    void fill(int fromRow, int toRow);
    void present();
    // The fatal report's own writer: glyphs only, colours left as they are.
    void reportText(std::string_view text);
    void reportLineBreak();

    Platform& platform_;
    ScreenGrid grid_{};
    int row_;
    int column_;
    int foreground_ = 7;
    int background_ = 0;
    std::uint8_t attribute_ = 7;
    bool dirty_ = true;
};

}  // namespace zelva
