#pragma once
// The issue's 55 pages, made at build time: the Spanish issue from
// issue/pages/*.txt (zelva_issue), its English edition from issue/en/*.txt
// (zelva_issue_en).

#include "issue/issue_content.hpp"

namespace zelva {

extern const IssueContent kBuiltInIssue;
extern const IssueContent kEnglishIssue;

}  // namespace zelva
