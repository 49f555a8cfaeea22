/*
 * Drives a reading session: the title waits for a key, pages are redrawn as keys move the
 * position, and the closing picture ends the run. A normal finish and a trapped failure both reach
 * closingSequence(), which shares the one-shot trap with run(). What the trap refuses becomes a
 * fatal report and exit status 1.
 */
#include "reader/reader_flow.hpp"

#include "console/key_table.hpp"
#include "reader/page_drawing.hpp"
#include "script/player.hpp"

namespace zelva {

ReaderFlow::ReaderFlow(TextConsole& console, const ReaderScreens& screens)
    : console_(console), screens_(screens), calls_(screens.callLimit) {}

int ReaderFlow::run() {
    trap_.arm();  // before anything is drawn
    try {
        readIssue();
    } catch (const StackOverflow& overflow) {
        // Overflow never asks the trap, so it is fatal even while armed. Its location is the page
        // number with segment 0.
        return fatal(overflow.what(), {0, static_cast<std::uint16_t>(page_)});
    } catch (const RunFailure& failure) {
        if (!trap_.fire()) return fatal(failure.message(), failure.location());
        calls_.abandon();
    }
    return closingSequence();
}

KeyText ReaderFlow::nextKey() {
    for (;;) {
        const KeyText key = console_.pollKey();
        if (!key.empty()) return key;
        console_.waitForInput();
    }
}

void ReaderFlow::readIssue() {
    play(screens_.title, console_);
    nextKey();  // any key ends the title wait; it goes no further
    console_.setColour(kPageForeground, std::nullopt);

    const int finalPosition = static_cast<int>(screens_.issue.pages.size());
    const int first = screens_.firstPage;
    // With 55 pages, 55 is kept, while 0 or 56 falls back to 1.
    int position = first >= 1 && first <= finalPosition ? first : 1;
    for (;;) {
        showPage(position);
        const bool final = position == finalPosition;
        for (;;) {
            const KeyText key = nextKey();
            if (key == kBackQuoteKey) return;
            // On page 1 Esc matches nothing here, so the inner loop waits for another key without
            // redrawing.
            if (key == kEscapeKey && position > 1) {
                --position;
                break;
            }
            if (key == kEnterKey) {
                if (final) return;
                ++position;
                break;
            }
        }
    }
}

void ReaderFlow::showPage(int position) {
    page_ = position;
    drawPage(console_, screens_.issue.pages[static_cast<std::size_t>(position - 1)], screens_.frame,
             screens_.issueLabel, calls_);
}

int ReaderFlow::closingSequence() {
    // After a clean reading the trap is still armed, so a first failure here replays the picture
    // from its start and a second is fatal. After a trapped reading failure, the first one here is
    // already fatal.
    for (;;) {
        try {
            play(screens_.closing, console_);
            console_.endRun();
            return 0;
        } catch (const RunFailure& failure) {
            if (!trap_.fire()) return fatal(failure.message(), failure.location());
            calls_.abandon();
        }
    }
}

int ReaderFlow::fatal(const char* message, FailureLocation where) {
    console_.reportFatal(message, where);
    return 1;
}

}  // namespace zelva
