#pragma once
// The reader over the built-in pictures and pages, as zelva03 runs it; its
// tests, benchmarks and showpic take the same. Users link zelva_screens and
// zelva_issue (or, for the English edition, zelva_issue_en).

#include "issue/built_in_issue.hpp"
#include "reader/reader_flow.hpp"
#include "screens/built_in_screens.hpp"

namespace zelva {

// The pictures are the same in both editions; only the pages differ.
inline ReaderScreens builtInReaderScreens(const IssueContent& issue) {
    return {kTitleScreen, kPageFrame, kClosingScreen, issue};
}

inline ReaderScreens builtInReaderScreens() {
    return builtInReaderScreens(kBuiltInIssue);
}

}  // namespace zelva
