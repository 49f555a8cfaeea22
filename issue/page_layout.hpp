#pragma once
// Where a page sits on the screen: its body under the four-row page frame,
// and the two fields of the frame the reader fills in. contentc builds the
// pages to it and the reader draws them by it; screens/frame.pic draws the
// fields' brackets around these cells.

#include <cstdint>
#include <string_view>

namespace zelva {

inline constexpr int kPageBodyRow = 5;     // the first row under the frame; a body starts in column 1
inline constexpr int kPageForeground = 2;  // bodies and fields; the frame ends in it too

inline constexpr int kFieldRow = 3;
inline constexpr int kPageFieldColumn = 47;   // the page's number, inside the brackets at 46 and 50
inline constexpr int kIssueFieldColumn = 55;  // the issue's, inside the brackets at 54 and 57
inline constexpr std::string_view kIssueLabel = "03";

// A page's script number, as the fatal report shows it: page 1 is 0x101 and
// the final page follows the numbered ones, clear of the pictures' 1 to 3.
constexpr std::uint16_t pageScriptId(int position) {
    return static_cast<std::uint16_t>(0x100 + position);
}

}  // namespace zelva
