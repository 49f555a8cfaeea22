#include "issue/built_in_issue.hpp"
#include "issue/edition.hpp"

namespace zelva {

const IssueContent& kEditionIssue = kEnglishIssue;
const std::string_view kEditionLanguage = "en";

}  // namespace zelva
