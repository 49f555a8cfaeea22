#include "reader/issue_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "issue/built_in_issue.hpp"

namespace zelva {
namespace {

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A small issue: two numbered pages and the final one.
constexpr Step kFirstSteps[] = {Step::clear(), Step::move(5, 1), Step::line("Uno <y> dos & tres,"),
                                Step::line("cuatro."), Step::line("\xDB\xDB\xDB")};
constexpr auto kFirst = packed<kFirstSteps>();
constexpr Step kBlankSteps[] = {Step::clear(), Step::move(5, 1), Step::line("   ")};
constexpr auto kBlank = packed<kBlankSteps>();
constexpr Step kLastSteps[] = {Step::clear(), Step::move(5, 1), Step::line("Adios"),
                               Step::line("Hasta luego")};
constexpr auto kLast = packed<kLastSteps>();
constexpr IssuePage kPages[] = {{{kFirst, 0x101}, "1"}, {{kBlank, 0x102}, "2"}, {{kLast, 0x103}, {}}};

TEST(IssueTextTest, EachPageUnderItsHeadingLinkingToItsAddress) {
    TextWords words = spanishTextWords();
    words.art = {};
    const std::string html = issueTextHtml({kPages}, words);
    EXPECT_EQ(html.find("<h2 id=\"issue-text-title\">Texto del n\xC3\xBAmero</h2>"), 0u);
    EXPECT_NE(
        html.find("<section id=\"issue-text-1\"><h3><a href=\"#1\">P\xC3\xA1gina 1</a></h3>\n"
                  "<p>Uno &lt;y&gt; dos &amp; tres, cuatro.</p>\n"
                  "<p class=\"to-screen\"><a href=\"#screen\">Volver a la pantalla</a></p>\n</section>"),
        std::string::npos)
        << html;
    EXPECT_NE(html.find("<section id=\"issue-text-2\"><h3><a href=\"#2\">P\xC3\xA1gina 2</a></h3>\n"
                        "<p>(En blanco.)</p>"),
              std::string::npos)
        << html;
    EXPECT_NE(
        html.find("<section id=\"issue-text-final\"><h3><a href=\"#final\">P\xC3\xA1gina final</a></h3>\n"
                  "<p>Adios<br>Hasta luego</p>"),
        std::string::npos)
        << html;
}

TEST(IssueTextTest, TheEnglishEditionsWordsHeadItsText) {
    TextWords words = englishTextWords();
    words.art = {};
    const std::string html = issueTextHtml({kPages}, words);
    EXPECT_EQ(html.find("<h2 id=\"issue-text-title\">Text of the issue</h2>"), 0u) << html;
    EXPECT_NE(html.find("<a href=\"#1\">Page 1</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"#2\">Page 2</a></h3>\n<p>(Blank.)</p>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"#final\">Final page</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"#screen\">Back to the screen</a>"), std::string::npos) << html;
    EXPECT_EQ(html.find("gina"), std::string::npos) << "a Spanish word in the English text";
}

TEST(IssueTextTest, TheBuiltInIssueHasFiftyFiveHeadings) {
    const std::string html = issueTextHtml(kBuiltInIssue);
    EXPECT_EQ(count(html, "<h3>"), 55u);
    EXPECT_EQ(count(html, "<section id=\"issue-text-"), 55u);
    EXPECT_EQ(count(html, "<section"), count(html, "</section>"));
    EXPECT_EQ(count(html, "<p"), count(html, "</p>"));
    EXPECT_EQ(count(html, "Volver a la pantalla"), 55u);
    EXPECT_NE(html.find("<a href=\"#54\">P\xC3\xA1gina 54</a>"), std::string::npos);
    EXPECT_NE(html.find("ZARPAZO (Reportaje)"), std::string::npos);

    const std::string english = issueTextHtml(kEnglishIssue, englishTextWords());
    EXPECT_EQ(count(english, "<h3>"), 55u);
    EXPECT_NE(english.find("<a href=\"#54\">Page 54</a>"), std::string::npos);
    EXPECT_NE(english.find("<a href=\"#final\">Final page</a>"), std::string::npos);
    EXPECT_NE(english.find("ZARPAZO (Report)"), std::string::npos);
}

}  // namespace
}  // namespace zelva
