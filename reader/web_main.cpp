// zelva03 in a web page: the same reader on the web platform. The page's
// address names the page being read (#7, #final), so a reader can bookmark
// or share it; opening such an address shows the title as always, and its
// key leads to that page.

#include <emscripten.h>

#include <charconv>
#include <string_view>

#include "console/text_console.hpp"
#include "console/web/web_platform.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"

// clang-format off
EM_JS(void, zelva_js_address, (char* out, int size), {
    stringToUTF8(location.hash.slice(1), out, size);
});
EM_JS(void, zelva_js_show_page, (int number, int final), {
    zelvaScreen.page(final ? 'final' : String(number));
});
// clang-format on

namespace zelva {
namespace {

// The page an address names: 1 to the number of numbered pages, or the
// final page's position for "final"; anything else starts at page 1.
int pageFromAddress(std::string_view fragment, int finalPosition) {
    if (fragment == "final") return finalPosition;
    int number = 0;
    const auto [end, error] = std::from_chars(fragment.data(), fragment.data() + fragment.size(), number);
    if (error != std::errc{} || end != fragment.data() + fragment.size()) return 1;
    return number >= 1 && number < finalPosition ? number : 1;
}

// The web platform with the page's address kept on the page being read. The
// platform knows nothing of pages; this glue asks the flow at each frame.
class AddressedPlatform final : public Platform {
public:
    AddressedPlatform(WebPlatform& screen, int finalPosition) : screen_(screen), final_(finalPosition) {}
    void follow(const ReaderFlow& flow) { flow_ = &flow; }

    void present(const ScreenGrid& grid) override {
        screen_.present(grid);
        const int page = flow_ ? flow_->currentPage() : 0;
        if (page != 0 && page != shownPage_) {  // 0: still the title, the address stays as opened
            shownPage_ = page;
            zelva_js_show_page(page, page == final_);
        }
    }
    std::optional<KeyEvent> takeKey() override { return screen_.takeKey(); }
    void waitForInput() override { screen_.waitForInput(); }
    void beep() override { screen_.beep(); }
    void pause() override { screen_.pause(); }
    void endRun(const ScreenGrid& grid, CursorPosition cursor) override { screen_.endRun(grid, cursor); }

private:
    WebPlatform& screen_;
    const int final_;
    const ReaderFlow* flow_ = nullptr;
    int shownPage_ = 0;
};

}  // namespace
}  // namespace zelva

int main() {
    zelva::ReaderScreens screens = zelva::builtInReaderScreens();
    const int finalPosition = static_cast<int>(screens.issue.pages.size());
    char address[16];
    zelva_js_address(address, sizeof address);
    screens.firstPage = zelva::pageFromAddress(address, finalPosition);

    // It outlives main: the closing picture's cursor blinks on after the run.
    static zelva::WebPlatform screen;
    zelva::AddressedPlatform platform(screen, finalPosition);
    zelva::TextConsole console(platform);
    zelva::ReaderFlow flow(console, screens);
    platform.follow(flow);
    return flow.run();
}
