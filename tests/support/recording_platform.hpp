#pragma once
// The headless console platform as the suites watch it: the screens it
// showed, and screen rows as text.

#include <optional>
#include <string>
#include <vector>

#include "console/headless_platform.hpp"

namespace zelva::testing {

// The glyphs of one screen row, as text.
inline std::string rowText(const ScreenGrid& grid, int row) {
    std::string out;
    for (int column = 1; column <= kColumns; ++column)
        out.push_back(static_cast<char>(grid.at(row, column).glyph));
    return out;
}

inline std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// A headless platform that keeps the screen on show each time a key is taken.
class RecordingPlatform : public HeadlessPlatform {
public:
    std::optional<KeyEvent> takeKey() override {
        std::optional<KeyEvent> key = HeadlessPlatform::takeKey();
        if (key) screens.push_back(shown);
        return key;
    }
    std::vector<ScreenGrid> screens;
};

}  // namespace zelva::testing
