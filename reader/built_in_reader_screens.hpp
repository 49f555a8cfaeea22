#pragma once
// The reader over the built-in pictures and pages, as zelva03 runs it; its
// tests, benchmarks and showpic take the same. Users link zelva_screens and
// zelva_issue.

#include "issue/built_in_issue.hpp"
#include "reader/reader_flow.hpp"
#include "screens/built_in_screens.hpp"

namespace zelva {

inline ReaderScreens builtInReaderScreens() {
    return {kTitleScreen, kPageFrame, kClosingScreen, kBuiltInIssue};
}

}  // namespace zelva
