#pragma once
// The issue's pages in reading order: 54 numbered pages, then the final page.

#include <span>
#include <string_view>

#include "script/screen_script.hpp"

namespace zelva {

struct IssuePage {
    ScreenScript body;
    std::string_view number;  // "1" to "54"; empty on the final page
};

struct IssueContent {
    std::span<const IssuePage> pages;  // the last one is the final page
};

}  // namespace zelva
