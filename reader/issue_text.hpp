#pragma once
// The whole issue as HTML text, for the web page: each page under its
// heading, which links to the page on the screen by its address, and its
// paragraphs as pageProse() reads them, then a link back to the screen
// (#screen). The page's speech announces each page from this text
// (web/speech.js).

#include <string>

#include "issue/issue_content.hpp"
#include "reader/page_prose.hpp"

namespace zelva {

// The words the text is written in, the edition's (UTF-8).
struct TextWords {
    std::string_view title;         // the section's heading
    std::string_view guide;         // a word on how to use it
    std::string_view page;          // a numbered page's heading, before its number
    std::string_view finalPage;     // the final page's heading
    std::string_view blank;         // for a page with no words
    std::string_view toScreen;      // the way back to the screen
    std::span<const ArtWords> art;  // what the pages' art says (see pageProse)
};
const TextWords& spanishTextWords();
const TextWords& englishTextWords();
// The words of the edition a web program reads: it links one of
// reader/edition_text_es.cpp and edition_text_en.cpp, and holds that
// edition's words alone.
const TextWords& editionTextWords();

// The inside of the page's #issue-text section: its heading, a word on how to
// use it, then a section "issue-text-ADDRESS" for each page (ids never equal an
// address, or opening #7 would scroll to the text).
std::string issueTextHtml(const IssueContent& issue, const TextWords& words = spanishTextWords());

}  // namespace zelva
