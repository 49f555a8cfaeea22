#pragma once
// A page of the issue as prose, for a screen reader and for the page's text
// in HTML. Lines that run on are joined; art (lines of block, shade and box
// glyphs and rules, with no word in them) is left out, or said by a short
// text of ours where it draws words; borders and rules around words go, and
// words spelt with spaces ("T I E R R A") or with look-alike letters
// ("MΣGαS") are read as the words they spell.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "issue/issue_content.hpp"

namespace zelva {

// A page's paragraphs (UTF-8) from its lines (code page 437 bytes). Inside a
// paragraph, a line that does not run on into the next ends with '\n'.
// `artSays[i]` is what the page's art block i + 1 (counted from the top; a
// block is art lines one under another) says; empty, or past the end: the
// art is left out.
std::vector<std::string> proseOf(std::span<const std::string_view> lines,
                                 std::span<const std::string_view> artSays = {});

// Where the built-in issue's art draws words: block `block` of the page
// numbered `page` ("" for the final page) says `says`, in the Spanish issue
// (builtInArtWords) and in its English edition (englishArtWords).
struct ArtWords {
    std::string_view page;
    int block;
    std::string_view says;
};
std::span<const ArtWords> builtInArtWords();
std::span<const ArtWords> englishArtWords();

// The lines a page's body prints, in order.
std::vector<std::string_view> pageLines(const IssuePage& page);

// A page as prose, its art said by `art` (the built-in issue's by default).
std::vector<std::string> pageProse(const IssuePage& page, std::span<const ArtWords> art = builtInArtWords());

}  // namespace zelva
