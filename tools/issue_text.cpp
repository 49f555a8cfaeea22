// issue_text: the issue's whole text as HTML, for the web page: each page
// under its heading, which links to the page on the screen, its paragraphs
// as reader/page_prose.hpp reads them. Run at build time; the page holds the
// result (web/inline.cmake).
//
//   issue_text OUTPUT.html

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "issue/built_in_issue.hpp"
#include "reader/page_address.hpp"
#include "reader/page_prose.hpp"

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: issue_text OUTPUT.html\n");
        return 2;
    }
    using namespace zelva;
    const int finalPosition = static_cast<int>(kBuiltInIssue.pages.size());
    // Ids never equal an address ("7"), or opening #7 would scroll to the text.
    std::string html =
        "<section id=\"texto\" aria-labelledby=\"texto-titulo\">\n"
        "<h2 id=\"texto-titulo\">Texto del n\xC3\xBAmero</h2>\n"
        "<p>Las 54 p\xC3\xA1ginas y la final, como texto. El t\xC3\xADtulo de cada una la abre en la "
        "pantalla.</p>\n";
    for (int position = 1; position <= finalPosition; ++position) {
        const IssuePage& page = kBuiltInIssue.pages[static_cast<std::size_t>(position - 1)];
        const std::string address = addressOfPage(position, finalPosition);
        const std::string name =
            page.number.empty() ? "P\xC3\xA1gina final" : "P\xC3\xA1gina " + std::string(page.number);
        html +=
            "<section id=\"texto-" + address + "\"><h3><a href=\"#" + address + "\">" + name + "</a></h3>\n";
        const std::vector<std::string> prose = pageProse(page);
        for (const std::string& paragraph : prose) html += "<p>" + escaped(paragraph) + "</p>\n";
        if (prose.empty()) html += "<p>(En blanco.)</p>\n";
        html += "</section>\n";
    }
    html += "</section>\n";
    std::ofstream out(argv[1], std::ios::binary);
    out << html;
    if (!out) {
        std::fprintf(stderr, "issue_text: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
