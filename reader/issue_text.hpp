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

// The inside of the page's #issue-text section: its heading, a word on how to
// use it, then a section "issue-text-ADDRESS" for each page (ids never equal an
// address, or opening #7 would scroll to the text).
// `art`: what the pages' art says (see pageProse).
std::string issueTextHtml(const IssueContent& issue, std::span<const ArtWords> art = builtInArtWords());

}  // namespace zelva
