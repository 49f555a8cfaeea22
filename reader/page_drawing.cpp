/*
 * Builds a page in layers on the console, so the frame overwrites the body and the fields
 * overwrite the frame.
 */
#include "reader/page_drawing.hpp"

#include "issue/page_layout.hpp"
#include "script/player.hpp"

namespace zelva {

void drawPage(TextConsole& console, const IssuePage& page, const ScreenScript& frame,
              std::string_view issueLabel, CallStack& calls) {
    play(page.body, console);
    // If the frame's play throws, ret() is skipped and this call stays pending until the flow
    // abandons it.
    calls.call();
    play(frame, console);
    calls.ret();
    if (!page.number.empty()) {
        console.moveCursor(kFieldRow, kPageFieldColumn);
        console.printLine(page.number);
    }
    console.moveCursor(kFieldRow, kIssueFieldColumn);
    console.printLine(issueLabel);
}

}  // namespace zelva
