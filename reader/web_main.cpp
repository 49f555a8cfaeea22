// zelva03 in a web page: the same reader on the web platform. The page's
// address names the page being read (#7, #final), so a reader can bookmark
// or share it; opening such an address shows the title as always, and its
// key leads to that page. Once the title is painted, the page is given the
// whole issue as text, made from the same built-in pages
// (reader/issue_text.hpp): nothing of it stands before the title. Each page
// shown is named to the page's speech (web/speech.js), which announces it
// from that text, and to the text (web/issue_text.js), which marks it.

#include <emscripten.h>

#include <string>

#include "console/text_console.hpp"
#include "console/web/web_platform.hpp"
#include "issue/edition.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/issue_text.hpp"
#include "reader/page_address.hpp"
#include "reader/reader_flow.hpp"

// clang-format off
EM_JS(void, zelva_js_address, (char* out, int size), {
    stringToUTF8(location.hash.slice(1), out, size);
});
EM_JS(void, zelva_js_show_page, (const char* address), {
    const name = UTF8ToString(address);
    zelvaScreen.page(name);
    zelvaSpeech.page(name);
    zelvaIssueText.page(name);
});
EM_JS(void, zelva_js_issue_text, (const char* html, int length), {
    zelvaIssueText.fill(UTF8ToString(html, length));
});
// After the next paint: a timer set from an animation frame runs once that
// frame is on the screen.
EM_JS(void, zelva_js_after_title, (), {
    requestAnimationFrame(function() { setTimeout(function() { Module._zelva_issue_text(); }, 0); });
});
EM_JS(void, zelva_js_closing, (), {
    zelvaSpeech.end();
    zelvaIssueText.end();
});
// clang-format on

namespace zelva {
namespace {

// The whole issue as text, given to the page once.
void writeIssueText() {
    static bool written = false;
    if (written) return;
    written = true;
    const std::string text = issueTextHtml(kEditionIssue, editionTextWords());
    zelva_js_issue_text(text.data(), static_cast<int>(text.size()));
}

// The web platform with the page's address kept on the page being read. The
// platform knows nothing of pages; this glue asks the flow at each frame.
class AddressedPlatform final : public Platform {
public:
    AddressedPlatform(WebPlatform& screen, int finalPosition) : screen_(screen), final_(finalPosition) {}
    void follow(const ReaderFlow& flow) { flow_ = &flow; }

    void present(const ScreenGrid& grid) override {
        screen_.present(grid);
        if (!titleShown_) {
            titleShown_ = true;
            zelva_js_after_title();
        }
        const int page = flow_ ? flow_->currentPage() : 0;
        if (page != 0 && page != shownPage_) {  // 0: still the title, the address stays as opened
            shownPage_ = page;
            writeIssueText();  // a page's speech reads it, should a key come before the timer
            zelva_js_show_page(addressOfPage(page, final_).c_str());  // short: no allocation
        }
    }
    std::optional<KeyEvent> takeKey() override { return screen_.takeKey(); }
    void waitForInput() override { screen_.waitForInput(); }
    void beep() override { screen_.beep(); }
    void pause() override { screen_.pause(); }
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override {
        screen_.endRun(grid, cursor);
        zelva_js_closing();
    }

private:
    WebPlatform& screen_;
    const int final_;
    const ReaderFlow* flow_ = nullptr;
    int shownPage_ = 0;
    bool titleShown_ = false;
};

void readIssue() {
    ReaderScreens screens = builtInReaderScreens(kEditionIssue);
    const int finalPosition = static_cast<int>(screens.issue.pages.size());
    char address[16];
    zelva_js_address(address, sizeof address);
    screens.firstPage = pageFromAddress(address, finalPosition);

    // It outlives the run: the closing picture's cursor blinks on after it.
    static WebPlatform screen;
    AddressedPlatform platform(screen, finalPosition);
    TextConsole console(platform);
    ReaderFlow flow(console, screens);
    platform.follow(flow);
    flow.run();
}

}  // namespace
}  // namespace zelva

extern "C" void zelva_issue_text() {
    zelva::writeIssueText();
}

int main() {
    zelva::runInBrowser(zelva::readIssue);
    return 0;
}
