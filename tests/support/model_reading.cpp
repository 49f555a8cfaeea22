#include "tests/support/model_reading.hpp"

#include <utility>

#include "console/headless_platform.hpp"
#include "console/text_console.hpp"
#include "issue/built_in_issue.hpp"
#include "reader/built_in_reader_screens.hpp"
#include "reader/reader_flow.hpp"
#include "screens/built_in_screens.hpp"
#include "tests/support/recording_platform.hpp"

namespace zelva {

ModelReading readModel(const std::vector<KeyEvent>& keys) {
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

ScreenGrid modelTitle() {
    return readModel({typed('x')}).atKey.at(0);
}

ScreenGrid modelPage(int page) {
    std::vector<KeyEvent> keys{typed('x')};
    keys.insert(keys.end(), static_cast<std::size_t>(page - 1), pressed(Key::Enter));
    return readModel(keys).last;
}

std::string keysToPage(int page) {
    return "x" + std::string(static_cast<std::size_t>(page - 1), '\r');
}

}  // namespace zelva
