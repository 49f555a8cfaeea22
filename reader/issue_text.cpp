#include "reader/issue_text.hpp"

#include <vector>

#include "reader/page_address.hpp"

namespace zelva {
namespace {

void appendEscaped(std::string& html, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '\n':
                html += "<br>";
                break;
            default:
                html.push_back(c);
        }
    }
}

}  // namespace

std::string issueTextHtml(const IssueContent& issue, std::span<const ArtWords> art) {
    const int finalPosition = static_cast<int>(issue.pages.size());
    std::string html =
        "<h2 id=\"issue-text-title\">Texto del n\xC3\xBAmero</h2>\n"
        "<p>Las p\xC3\xA1ginas del n\xC3\xBAmero como texto. El t\xC3\xADtulo de cada una la abre en la "
        "pantalla.</p>\n";
    html.reserve(40 * 1024);
    for (int position = 1; position <= finalPosition; ++position) {
        const IssuePage& page = issue.pages[static_cast<std::size_t>(position - 1)];
        const std::string address = addressOfPage(position, finalPosition);
        html += "<section id=\"issue-text-";
        html += address;
        html += "\"><h3><a href=\"#";
        html += address;
        html += "\">P\xC3\xA1gina ";
        html += page.number.empty() ? std::string_view("final") : page.number;
        html += "</a></h3>\n";
        const std::vector<std::string> prose = pageProse(page, art);
        for (const std::string& paragraph : prose) {
            html += "<p>";
            appendEscaped(html, paragraph);
            html += "</p>\n";
        }
        if (prose.empty()) html += "<p>(En blanco.)</p>\n";
        html += "<p class=\"to-screen\"><a href=\"#screen\">Volver a la pantalla</a></p>\n</section>\n";
    }
    return html;
}

}  // namespace zelva
