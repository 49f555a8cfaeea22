#pragma once
// The three pictures, made at build time from screens/*.pic.

#include <cstdint>

#include "script/screen_script.hpp"

namespace zelva {

// Script numbers, as the fatal report shows them; a page's is pageScriptId()
// in issue/page_layout.hpp.
inline constexpr std::uint16_t kTitleScreenId = 1;
inline constexpr std::uint16_t kPageFrameId = 2;
inline constexpr std::uint16_t kClosingScreenId = 3;

extern const ScreenScript kTitleScreen;
extern const ScreenScript kPageFrame;
extern const ScreenScript kClosingScreen;

}  // namespace zelva
