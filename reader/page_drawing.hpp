#pragma once

#include <string_view>

#include "console/text_console.hpp"
#include "issue/issue_content.hpp"
#include "reader/call_stack.hpp"
#include "script/screen_script.hpp"

namespace zelva {

// Draws a page as the reader shows it: the body, the frame over it played as
// one subroutine call on `calls`, then the page's number and `issueLabel` in
// the frame's fields. The final page has no number: its field keeps the
// frame's shade cells.
void drawPage(TextConsole& console, const IssuePage& page, const ScreenScript& frame,
              std::string_view issueLabel, CallStack& calls);

}  // namespace zelva
