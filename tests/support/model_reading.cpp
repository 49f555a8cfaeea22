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
namespace {

// The recording platform that also notes the page being read at each key.
class PageRecordingPlatform : public testing::RecordingPlatform {
public:
    std::optional<KeyEvent> takeKey() override {
        std::optional<KeyEvent> key = RecordingPlatform::takeKey();
        // Noted only when a key was really taken, so a call that yields none adds no entry.
        if (key) pages.push_back(flow ? flow->currentPage() : 0);
        return key;
    }
    const ReaderFlow* flow = nullptr;
    std::vector<int> pages;
};

}  // namespace

ModelReading readModel(const std::vector<KeyEvent>& keys, int firstPage, const IssueContent& issue) {
    ModelReading reading;
    PageRecordingPlatform platform;
    for (const KeyEvent& key : keys) platform.queue(key);
    TextConsole console(platform);
    ReaderScreens screens = builtInReaderScreens(issue);
    screens.firstPage = firstPage;
    ReaderFlow flow(console, screens);
    platform.flow = &flow;
    try {
        reading.status = flow.run();
    } catch (const HeadlessPlatform::NoMoreInput&) {
        // Every key taken and the reader waits for the next one.
    }
    reading.atKey = std::move(platform.screens);
    reading.pageAtKey = std::move(platform.pages);
    reading.lastPage = flow.currentPage();
    reading.last = platform.shown;
    reading.ended = platform.ended;
    reading.endCursor = platform.endCursor;
    return reading;
}

ScreenGrid modelTitle() {
    // The screen at the first key is the title; the key is there only to have it recorded.
    return readModel({typed('x')}).atKey.at(0);
}

ScreenGrid modelPage(int page, const IssueContent& issue) {
    std::vector<KeyEvent> keys{typed('x')};
    keys.insert(keys.end(), static_cast<std::size_t>(page - 1), pressed(Key::Enter));
    return readModel(keys, 1, issue).last;
}

std::string keysToPage(int page) {
    return "x" + std::string(static_cast<std::size_t>(page - 1), '\r');
}

}  // namespace zelva
