#pragma once
// What a program's bytes ask of the terminal, read back from the bytes
// themselves: the colour codes and the erases. Where libvterm shows what
// the screen ends up holding, this shows how it was asked for.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "console/terminal/terminal_profile.hpp"

namespace zelva {

// The parameters of every colour code, and every erase with whether the
// background was the terminal's own at the time.
struct Codes {
    std::vector<std::vector<int>> colours;
    int erases = 0;
    int erasesInColour = 0;
};

Codes readCodes(std::string_view bytes);

// Whether one colour code uses only what `form` allows: resets and blink,
// and the form's own way of naming the text colours.
::testing::AssertionResult usesOnly(const std::vector<int>& params, ColourForm form);

}  // namespace zelva
