#include "reader/page_prose.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "issue/built_in_issue.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/utf8.hpp"

namespace zelva {
namespace {

struct ProseCase {
    const char* name;
    std::vector<std::string_view> lines;  // code page 437
    std::vector<std::string> prose;       // UTF-8
    std::vector<std::string_view> artSays = {};
};

class ProseTest : public ::testing::TestWithParam<ProseCase> {};

TEST_P(ProseTest, ReadsAsProse) {
    const ProseCase& c = GetParam();
    EXPECT_EQ(proseOf(c.lines, c.artSays), c.prose);
}

// Box lines: \xC4 ─, \xB3 │, \xDA ┌, \xBF ┐, \xC0 └, \xD9 ┘, \xCD ═, \xBA ║;
// blocks and shades: \xDB █, \xDC ▄, \xDF ▀, \xB0 ░, \xB1 ▒, \xB2 ▓; \xFE ■, \xF9 ∙, \xF0 ≡.
const ProseCase kCases[] = {
    {"lines that stop mid-sentence run on",
     {" A finales de enero empezo a correr por las BBS un fichero de apenas",
      "800 bytes, ZARPAZO.TXT. Lo firmaba un tal Zarpazo, con una garra dibujada al",
      "final. Cual, no decia.", "", " Unos se rieron."},
     {"A finales de enero empezo a correr por las BBS un fichero de apenas 800 bytes, ZARPAZO.TXT. Lo "
      "firmaba "
      "un tal Zarpazo, con una garra dibujada al final. Cual, no decia.",
      "Unos se rieron."}},
    {"a finished line, a capital or an indent starts a line of its own",
     {"NO CARRIER", "ATZ", "OK", "Preparo un", "NB> reportaje.", "tecleo en", "Puerto Niebla.", "y luego",
      "dice que", " sigue"},
     {"NO CARRIER\nATZ\nOK\nPreparo un\nNB> reportaje.\ntecleo en\nPuerto Niebla.\ny luego dice que\nsigue"}},
    {"a wrapped line runs on whatever comes next, but a speaker's turn or a short line does not",
     {"que dura la paciencia de su sysop y otras se quedan para siempre. Nido de",
      "Ratas, Faro Rojo y Catacumba siguen al pie del canon, con sus nodos abiertos y",
      "mas de uno cambio sus claves esa noche, desde el primero hasta el ultimo.",
      "A nosotros nos pico la curiosidad.", "Esto es lo que encontramos.",
      "BR > lo del point es verdad, y lo de 'aber' tambien, lo borro del muro cada",
      "KO > Y SIEMPRE ENTRA COMO INVITADO /", "GT > que le pillen el modem bueno, que llama desde fuera /",
      "Otra cosa.", "Solo he tapado claves y datos personales. La primera, a",
      "Tierra Baldia, en la pagina siguiente.", "Tu nombre o alias: nebulo", "Tu clave:"},
     {"que dura la paciencia de su sysop y otras se quedan para siempre. Nido de Ratas, Faro Rojo y "
      "Catacumba siguen al pie del canon, con sus nodos abiertos y mas de uno cambio sus claves esa noche, "
      "desde el primero hasta el ultimo. A nosotros nos pico la curiosidad.\nEsto es lo que encontramos.\n"
      "BR > lo del point es verdad, y lo de 'aber' tambien, lo borro del muro cada\nKO > Y SIEMPRE ENTRA "
      "COMO INVITADO /\nGT > que le pillen el modem bueno, que llama desde fuera /\nOtra cosa.\nSolo he "
      "tapado claves y datos personales. La primera, a Tierra Baldia, en la pagina siguiente.\nTu nombre o "
      "alias: nebulo\nTu clave:"}},
    {"blank lines part paragraphs, many as one", {"", "uno", "", "", "dos", ""}, {"uno", "dos"}},
    {"art is left out and parts paragraphs",
     {"arriba y", "\xDA\xC4\xC4\xC4\xC4\xBF", "\xB3      \xB3", "\xC0\xC4\xC4\xC4\xC4\xD9", "abajo"},
     {"arriba y", "abajo"}},
    {"art that draws words says our words, block by block",
     {"\xDB\xDB\xDB \xDB\xDB", "\xDB \xDB \xDF\xDB", "", "texto", "\xC4\xC4\xC4", "", "\xDC\xDC \xDC",
      "\xFE"},
     {"ZelvaBrim", "texto", "N\xC3\xBAmero 3"},
     {"ZelvaBrim", "", "N\xC3\xBAmero 3"}},
    {"rules of ASCII are art too", {"=====", "-- -- --", "....  ....", "hola"}, {"hola"}},
    {"a capital drawn in ASCII, said in our words with the rest of its word",
     {"   _____", "  /\\  ___\\", "   \\/___/ditorial", "Hola de nuevo"},
     {"Editorial", "Hola de nuevo"},
     {"Editorial"}},
    {"unsaid, the drawing's strokes go and the word's rest stays",
     {"  /\\  ___\\", "   \\/___/ditorial"},
     {"ditorial"}},
    {"borders and rules around words go",
     {"\xBA   T I E R R A   B A L D I A   B B S   \xBA", "=== Llamada 1: Tierra Baldia BBS ===",
      "\xB2\xB1\xB0 NORMAS DE LA CASA \xB0\xB1\xB2", "\xC4\xC4\xC4\xC4 fin del muro \xC4\xC4\xC4\xC4",
      "; Tal cual salio ;", "-- Bruma", ".._ InDiCe _.......\xC4\xC4\xBF"},
     {"TIERRA BALDIA BBS\nLlamada 1: Tierra Baldia BBS\nNORMAS DE LA CASA\nfin del muro\nTal cual "
      "salio\nBruma\nInDiCe"}},
    {"rules of dots and colons go, around words too, and a lone colon stays",
     {".:.:.:.:.:.:.:.:", "arriba", ".:.: InDiCe :.:.", "Tu clave :"},
     {"arriba\nInDiCe\nTu clave :"}},
    {"a line that lost its border ends there, however it ends",
     {"; No le saque mas. Colgue y marque a La Cripta ;", "ATDT0000034",
      "=== Llamada 3: La Cripta del Sur, a la segunda, otra vez por la noche ===", "ATDT0000034",
      "\xBA la primera de todas, que ya esperabamos llamar y \xBA", "ya era hora"},
     {"No le saque mas. Colgue y marque a La Cripta\nATDT0000034\nLlamada 3: La Cripta del Sur, a la "
      "segunda, otra vez por la noche\nATDT0000034\nla primera de todas, que ya esperabamos llamar y\nya era "
      "hora"}},
    {"a speaker's name as long as the issue's longest starts a turn",
     {"anonimo> el de arriba escribe como mi primo de 1o de BUP jaja",
      "anonimo> SALUDOS A TODA LA PENYA DEL NODO 2!!!",
      "anonimo> como hago que el modem no pite? ATM0 no va"},
     {"anonimo> el de arriba escribe como mi primo de 1o de BUP jaja\nanonimo> SALUDOS A TODA LA PENYA DEL "
      "NODO 2!!!\nanonimo> como hago que el modem no pite? ATM0 no va"}},
    {"a box's lines stay lines",
     {"\xB3 ZARPAZO.TXT       788 b  \xB3", "\xB3 Area 7: Textos varios    \xB3"},
     {"ZARPAZO.TXT 788 b\nArea 7: Textos varios"}},
    {"marks between words read as commas",
     {"Fecha : 12 Abr 95  23:41:07 \xFE Privado \xFE Crash \xFE Borrar al enviar",
      "\xF9\xF9\xF9 EL MURO \xF9\xF9\xF9 (7 mensajes)", "   \xDB \xDB \xDB   \xF0 Zarpazo \xF0"},
     {"Fecha : 12 Abr 95 23:41:07, Privado, Crash, Borrar al enviar\nEL MURO (7 mensajes)\nZarpazo"}},
    {"letters spelt with spaces and look-alikes are read as words",
     {"\xDC\xDC\xDC \xB0\xB1\xB2 P A R L A N C H I N  v1.3 \xB2\xB1\xB0 \xDC\xDC\xDC",
      "  \xE4\xE3TR\xE0 Y \xE1\xE0J\xE0:  60 MI\xE3UT\xE9S Y 3 M\xE4G\xE0S", "a b", "\xE0 = \xE3 r"},
     {"PARLANCHIN v1.3\nENTRA Y BAJA: 60 MINUTOS Y 3 MEGAS\na b\nα = π r"}},
    {"what is not a rule is kept: punctuation, accents, three slashes",
     {"nada para ti :-(", "lo sabra la ultima.. ///", "  \x8A\xA4o \x82l", ":-)"},
     {"nada para ti :-(\nlo sabra la ultima.. ///\nèño él\n:-)"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, ProseTest, ::testing::ValuesIn(kCases), caseName<ProseCase>);

// No glyph of a box, a block or a shade, nor a mark, reaches the prose of
// any page: a screen reader would name them one by one.
bool drawsArt(char32_t c) {
    return (c >= 0x2500 && c <= 0x259F) || c == 0x25A0 || c == 0x2219 || c == 0x00B7 || c == 0x2261;
}
// Both editions, each with its own words for its art.
struct Edition {
    const char* name;
    const IssueContent& issue;
    std::span<const ArtWords> art;
};
const Edition kEditions[] = {{"Spanish", kBuiltInIssue, builtInArtWords()},
                             {"English", kEnglishIssue, englishArtWords()}};

TEST(BuiltInProseTest, NoPageSpeaksArtAndEveryPageSaysSomething) {
    for (const Edition& edition : kEditions) {
        SCOPED_TRACE(edition.name);
        ASSERT_EQ(edition.issue.pages.size(), 55u);
        for (const IssuePage& page : edition.issue.pages) {
            const std::vector<std::string> prose = pageProse(page, edition.art);
            const std::vector<std::string_view> lines = pageLines(page);
            const bool blank = std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
                return line.find_first_not_of(' ') == line.npos;
            });
            EXPECT_EQ(prose.empty(), blank) << "page " << page.number;
            for (const std::string& paragraph : prose) {
                const std::optional<std::u32string> text = decodeUtf8(paragraph);
                ASSERT_TRUE(text) << "page " << page.number << ": not UTF-8";
                for (char32_t c : *text) {
                    EXPECT_FALSE(drawsArt(c)) << "page " << page.number << ": U+" << std::hex
                                              << static_cast<unsigned>(c) << " in \"" << paragraph << '"';
                }
                EXPECT_EQ(paragraph.find("  "), std::string::npos) << paragraph;
            }
        }
    }
}

// Each of our texts names a block of art that is there and draws letters
// (several rows high), so a changed page cannot leave it saying the wrong thing.
TEST(BuiltInProseTest, OurWordsForArtNameDrawnLetters) {
    for (const Edition& edition : kEditions) {
        SCOPED_TRACE(edition.name);
        for (const ArtWords& words : edition.art) {
            const IssuePage* page = nullptr;
            for (const IssuePage& candidate : edition.issue.pages)
                if (candidate.number == words.page) page = &candidate;
            ASSERT_NE(page, nullptr) << words.says;
            // The art's rows, block by block, through the prose's own counting:
            // only block `block` said, with a marker.
            std::vector<std::string_view> says(static_cast<std::size_t>(words.block));
            says.back() = "<here>";
            const std::vector<std::string_view> lines = pageLines(*page);
            const std::vector<std::string> prose = proseOf(lines, says);
            EXPECT_NE(std::find(prose.begin(), prose.end(), "<here>"), prose.end())
                << words.says << ": no such block";
            const std::vector<std::string> said = pageProse(*page, edition.art);
            EXPECT_NE(std::find(said.begin(), said.end(), std::string(words.says)), said.end()) << words.says;
        }
    }
    const std::vector<std::string> first = pageProse(kBuiltInIssue.pages[0]);
    EXPECT_NE(std::find(first.begin(), first.end(), "ZelvaBrim"), first.end());
}

TEST(BuiltInProseTest, APageReadsAsItsParagraphs) {
    const std::vector<std::string> page7 = pageProse(kBuiltInIssue.pages[6]);
    ASSERT_EQ(page7.size(), 5u);
    EXPECT_EQ(page7[0], "ZARPAZO (Reportaje)");
    EXPECT_EQ(page7[1], "por Nebulo");
    EXPECT_EQ(page7[2].substr(0, 40), "A finales de enero empezo a correr por l");
    EXPECT_NE(page7[2].find("de apenas 800 bytes"), std::string::npos);
    // A sentence that ends where the line was wrapped goes on in the same paragraph.
    EXPECT_EQ(page7[4],
              "Para saberlo cogimos el modem y salimos a preguntar por ahi. Esto es lo que encontramos.");
}

}  // namespace
}  // namespace zelva
