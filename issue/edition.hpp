#pragma once
// The edition a program reads: zelva03 links zelva_edition_es (the Spanish
// issue), zelva03-en links zelva_edition_en (the English edition). The two
// programs are otherwise the same sources.

#include "issue/issue_content.hpp"

namespace zelva {

extern const IssueContent& kEditionIssue;

}  // namespace zelva
