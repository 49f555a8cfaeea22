#include "issue/built_in_issue.hpp"
#include "issue/edition.hpp"

namespace zelva {

const IssueContent& kEditionIssue = kEnglishIssue;

}  // namespace zelva
