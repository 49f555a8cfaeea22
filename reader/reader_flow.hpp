#pragma once
// The run from start to exit: title, the page chain under its three keys,
// the closing picture, and the error trap around it all.

#include <string_view>

#include "console/text_console.hpp"
#include "issue/issue_content.hpp"
#include "issue/page_layout.hpp"
#include "reader/call_stack.hpp"
#include "reader/error_trap.hpp"
#include "script/screen_script.hpp"

namespace zelva {

// Everything the flow plays. The program fills it with the built-in screens
// and pages (builtInReaderScreens); tests fill it with small fixtures.
struct ReaderScreens {
    ScreenScript title;
    ScreenScript frame;
    ScreenScript closing;
    IssueContent issue;
    std::string_view issueLabel = kIssueLabel;
    int callLimit = 16;
    // The page the title's key leads to (1 to the final page's position);
    // the web page takes it from its address. Any other number reads from 1.
    int firstPage = 1;
};

class ReaderFlow {
public:
    ReaderFlow(TextConsole& console, const ReaderScreens& screens);

    // The program's entry: returns the exit status (0 through the closing
    // picture, 1 after the fatal report).
    int run();

    ErrorTrap::State trapState() const { return trap_.state(); }
    int currentPage() const { return page_; }

private:
    void readIssue();
    void showPage(int position);
    KeyText nextKey();
    int closingSequence();
    int fatal(const char* message, FailureLocation where);

    TextConsole& console_;
    const ReaderScreens& screens_;
    ErrorTrap trap_;
    CallStack calls_;
    int page_ = 0;
};

}  // namespace zelva
