#pragma once
// What the console model shows for a reading: the reader flow over the
// built-in screens and pages on the headless platform, fed the same keys
// the end-to-end tests type into the real program.

#include <utility>
#include <vector>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"
#include "issue/built_in_issue.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"
#include "screens/built_in_screens.hpp"
#include "tests/console/console_fixture.hpp"

namespace zelva::e2e {

struct ModelReading {
    // The screen on show when the reader took key i: what the terminal must
    // show once it has read every key before it.
    std::vector<ScreenGrid> atKey;
    // After the last key: the screen waiting for another key, or the picture
    // the run left on show when it ended.
    ScreenGrid last{};
    bool ended = false;
    CursorPosition endCursor{};
    int status = -1;
};

inline ModelReading readModel(const std::vector<KeyEvent>& keys) {
    ModelReading reading;
    zelva::testing::RecordingPlatform platform;
    for (const KeyEvent& key : keys) platform.queue(key);
    TextConsole console(platform);
    const ReaderScreens screens = builtInReaderScreens();
    try {
        reading.status = ReaderFlow(console, screens).run();
    } catch (const HeadlessPlatform::NoMoreInput&) {
        // Every key taken and the reader waits for the next one.
    }
    reading.atKey = std::move(platform.screens);
    reading.last = platform.shown;
    reading.ended = platform.ended;
    reading.endCursor = platform.endCursor;
    return reading;
}

}  // namespace zelva::e2e
