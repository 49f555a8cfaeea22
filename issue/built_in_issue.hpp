#pragma once
// The issue's 55 pages, made at build time from issue/pages/*.txt.

#include "issue/issue_content.hpp"

namespace zelva {

extern const IssueContent kBuiltInIssue;

}  // namespace zelva
