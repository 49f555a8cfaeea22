#pragma once
// What the console model shows for a reading: the reader flow over the
// built-in screens and pages on the headless platform, fed the same keys
// the end-to-end tests type into the real program.

#include <string>
#include <vector>

#include "console/key_event.hpp"
#include "console/screen_grid.hpp"
#include "issue/built_in_issue.hpp"

namespace zelva {

struct ModelReading {
    // The screen on show when the reader took key i: what the terminal must
    // show once it has read every key before it.
    std::vector<ScreenGrid> atKey;
    // The page being read at each of those keys (0 on the title), and after
    // the last.
    std::vector<int> pageAtKey;
    int lastPage = 0;
    // After the last key: the screen waiting for another key, or the picture
    // the run left on show when it ended.
    ScreenGrid last{};
    bool ended = false;
    CursorPosition endCursor{};
    int status = -1;
};

// `firstPage`: where the title's key leads, as the flow is told; `issue`:
// the edition read (zelva03's pages, or zelva03-en's).
ModelReading readModel(const std::vector<KeyEvent>& keys, int firstPage = 1,
                       const IssueContent& issue = kBuiltInIssue);

// The title, and page `page` (1 to 55) reached from it by any key and then
// Enter: as the model shows them, and the keys as a terminal sends them.
ScreenGrid modelTitle();
ScreenGrid modelPage(int page, const IssueContent& issue = kBuiltInIssue);
std::string keysToPage(int page);

}  // namespace zelva
