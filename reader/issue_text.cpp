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

const TextWords& spanishTextWords() {
    static const TextWords kWords{"Texto del n\xC3\xBAmero",
                                  "Las p\xC3\xA1ginas del n\xC3\xBAmero como texto. El t\xC3\xADtulo de cada "
                                  "una la abre en la pantalla.",
                                  "P\xC3\xA1gina ",
                                  "P\xC3\xA1gina final",
                                  "(En blanco.)",
                                  "Volver a la pantalla",
                                  builtInArtWords()};
    return kWords;
}

const TextWords& englishTextWords() {
    static const TextWords kWords{"Text of the issue",
                                  "The issue's pages as text. The heading of each opens it on the screen.",
                                  "Page ",
                                  "Final page",
                                  "(Blank.)",
                                  "Back to the screen",
                                  englishArtWords()};
    return kWords;
}

std::string issueTextHtml(const IssueContent& issue, const TextWords& words) {
    const int finalPosition = static_cast<int>(issue.pages.size());
    std::string html = "<h2 id=\"issue-text-title\">";
    html += words.title;
    html += "</h2>\n<p>";
    html += words.guide;
    html += "</p>\n";
    html.reserve(40 * 1024);
    for (int position = 1; position <= finalPosition; ++position) {
        const IssuePage& page = issue.pages[static_cast<std::size_t>(position - 1)];
        const std::string address = addressOfPage(position, finalPosition);
        html += "<section id=\"issue-text-";
        html += address;
        html += "\"><h3><a href=\"#";
        html += address;
        html += "\">";
        if (page.number.empty()) {
            html += words.finalPage;
        } else {
            html += words.page;
            html += page.number;
        }
        html += "</a></h3>\n";
        const std::vector<std::string> prose = pageProse(page, words.art);
        for (const std::string& paragraph : prose) {
            html += "<p>";
            appendEscaped(html, paragraph);
            html += "</p>\n";
        }
        if (prose.empty()) {
            html += "<p>";
            html += words.blank;
            html += "</p>\n";
        }
        html += "<p class=\"to-screen\"><a href=\"#screen\">";
        html += words.toScreen;
        html += "</a></p>\n</section>\n";
    }
    return html;
}

}  // namespace zelva
