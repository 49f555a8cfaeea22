// Where the content lies in the counting build's memory, for the size
// figures of bench/web.mjs: the font and each page's packed script (the
// issue's text). Bench only, never the page.

#include <emscripten.h>

#include "console/vga/vga_font.hpp"
#include "issue/built_in_issue.hpp"

extern "C" {
EMSCRIPTEN_KEEPALIVE const void* zelva_font_bytes() {
    return zelva::kVgaFont.data();
}
EMSCRIPTEN_KEEPALIVE int zelva_font_size() {
    return static_cast<int>(sizeof zelva::kVgaFont);
}
EMSCRIPTEN_KEEPALIVE int zelva_page_count() {
    return static_cast<int>(zelva::kBuiltInIssue.pages.size());
}
// Page `index` (from 0): where its script's bytes start; their number.
EMSCRIPTEN_KEEPALIVE const char* zelva_page_bytes(int index) {
    return zelva::kBuiltInIssue.pages[static_cast<std::size_t>(index)].body.bytes.data();
}
EMSCRIPTEN_KEEPALIVE int zelva_page_size(int index) {
    return static_cast<int>(zelva::kBuiltInIssue.pages[static_cast<std::size_t>(index)].body.bytes.size());
}
}
