#include "issue/built_in_issue.hpp"
#include "issue/edition.hpp"

namespace zelva {

const IssueContent& kEditionIssue = kBuiltInIssue;
const std::string_view kEditionLanguage = "es";

}  // namespace zelva
