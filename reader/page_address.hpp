#pragma once
// The web page's address names the page being read: "#7" for page 7,
// "#final" for the final page. One home for both directions, used by the
// web main and by the browser tests' reference frames.

#include <string>
#include <string_view>

namespace zelva {

// The page an address fragment (without its '#') names: 1 to the last
// numbered page, or `finalPosition` for "final". Anything else, the final
// page's own number included, names no page and reads from page 1.
int pageFromAddress(std::string_view fragment, int finalPosition);

// The fragment that names page `position` (1 to `finalPosition`).
std::string addressOfPage(int position, int finalPosition);

}  // namespace zelva
