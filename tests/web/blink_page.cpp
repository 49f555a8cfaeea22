// The blink test page's program (tests/web/blink.test.mjs): the web
// platform shows blinking glyphs, then the same screen steady, then ends
// on the blinking screen with the cursor shown; a key moves it on.

#include "console/web/web_platform.hpp"
#include "tests/web/blink_screens.hpp"

namespace {

void nextKey(zelva::WebPlatform& screen) {
    while (!screen.takeKey()) screen.waitForInput();
}

void show() {
    static zelva::WebPlatform screen;  // the cursor blinks on after the run
    screen.present(zelva::blink_test::blinking());
    nextKey(screen);
    screen.present(zelva::blink_test::steady());
    nextKey(screen);
    screen.endRun(zelva::blink_test::blinking(), zelva::blink_test::kCursor);
}

}  // namespace

int main() {
    zelva::runInBrowser(show);
    return 0;
}
