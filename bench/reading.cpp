/*
 * Builds the key script of a full reading side by side with the transitions it causes, and gives
 * each transition kind its printed name. The title is listed before any key is added, so there is
 * one more transition than keys: 3 pages give 8 keys and 9 transitions.
 */
#include "bench/reading.hpp"

namespace zelva::bench {

const char* kindName(TransitionKind kind) {
    switch (kind) {
        case TransitionKind::Title:
            return "title";
        case TransitionKind::TitleToPage:
            return "title->page";
        case TransitionKind::PageForward:
            return "page forward";
        case TransitionKind::FinalPage:
            return "final page";
        case TransitionKind::PageBack:
            return "page back";
        case TransitionKind::Closing:
            return "closing";
    }
    return "?";
}

Reading fullReading(int pages) {
    Reading reading;
    auto forward = [&](int from) {
        reading.keys.push_back(pressed(Key::Enter));
        // With 3 pages, 1 to 2 is PageForward and 2 to 3 is FinalPage, on both ways up. A single
        // page is reached only as TitleToPage.
        const TransitionKind kind =
            from + 1 == pages ? TransitionKind::FinalPage : TransitionKind::PageForward;
        reading.transitions.push_back({kind, from, from + 1});
    };
    reading.transitions.push_back({TransitionKind::Title, 0, 0});
    reading.keys.push_back(typed(' '));
    reading.transitions.push_back({TransitionKind::TitleToPage, 0, 1});
    for (int page = 1; page < pages; ++page) forward(page);
    for (int page = pages; page > 1; --page) {
        reading.keys.push_back(pressed(Key::Escape));
        reading.transitions.push_back({TransitionKind::PageBack, page, page - 1});
    }
    for (int page = 1; page < pages; ++page) forward(page);
    reading.keys.push_back(pressed(Key::Enter));  // on the final page: the end
    reading.transitions.push_back({TransitionKind::Closing, pages, -1});
    return reading;
}

}  // namespace zelva::bench
