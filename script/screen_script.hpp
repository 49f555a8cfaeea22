#pragma once
// A screen script: a constant, ordered list of console steps. Every picture
// and every page is one; the console's rules alone decide what it shows.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zelva {

enum class StepKind : std::uint8_t { ClearScreen, SetColour, MoveCursor, PrintRun, PrintLine };

struct Step {
    StepKind kind;
    // SetColour: foreground, background (absent keeps the console's value).
    // MoveCursor: row, column.
    std::optional<std::int16_t> first;
    std::optional<std::int16_t> second;
    std::string_view text;  // PrintRun, PrintLine: code page 437 bytes

    static constexpr Step clear() { return {StepKind::ClearScreen, {}, {}, {}}; }
    static constexpr Step colour(std::int16_t fg, std::int16_t bg) {
        return {StepKind::SetColour, fg, bg, {}};
    }
    static constexpr Step colour(std::int16_t fg) { return {StepKind::SetColour, fg, {}, {}}; }
    static constexpr Step move(std::int16_t row, std::int16_t column) {
        return {StepKind::MoveCursor, row, column, {}};
    }
    static constexpr Step run(std::string_view text) { return {StepKind::PrintRun, {}, {}, text}; }
    static constexpr Step line(std::string_view text) { return {StepKind::PrintLine, {}, {}, text}; }
};

struct ScreenScript {
    std::span<const Step> steps;
    // Identifies the script in a failure's location (the segment number).
    std::uint16_t id = 0;
};

}  // namespace zelva
