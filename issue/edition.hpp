#pragma once
// The edition a program reads: zelva03 links zelva_edition_es (the Spanish
// issue), zelva03-en links zelva_edition_en (the English edition). The two
// programs are otherwise the same sources.

#include <string_view>

#include "issue/issue_content.hpp"

namespace zelva {

extern const IssueContent& kEditionIssue;
// Its language, "es" or "en": the web page's words follow it.
extern const std::string_view kEditionLanguage;

}  // namespace zelva
