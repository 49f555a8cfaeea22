// The content compiler must stop the build on bad content, saying where.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// What one run of the compiler left: its exit status, or -1 if it did not exit normally, and what
// it wrote to standard error.
struct Result {
    int status;
    std::string errors;
};

// Gives each test a temporary directory of its own for the inputs, the generated file and the
// captured errors. The run helpers start the real compiler as a separate process, so the tests
// judge it by its exit status, messages and output.
class ContentcTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char name[] = "/tmp/contentc-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // Binary mode keeps carriage returns and broken bytes as given. The temporary stream
        // closes at the end of the statement, so the text is on disk before the compiler starts.
        // An existing file is replaced.
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string lines(int n, const std::string& text = "texto") {
        std::string out;
        for (int i = 0; i < n; ++i) out += text + "\n";
        return out;
    }

    // A complete, valid set of pages.
    void writePages() {
        // Names run from 01.txt to 54.txt, with 18 lines each; the final page has 13. Calling this
        // again also restores a page that an earlier case spoiled.
        for (int p = 1; p <= 54; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.txt", p);
            write(dir / "pages" / name, lines(18));
        }
        write(dir / "pages" / "final.txt", lines(13));
    }

    Result run(const std::string& args) {
        // The shell sends standard error to a file in the test's directory, which is read back
        // once the command has ended. Each run overwrites the errors of the one before.
        const std::string command =
            std::string(CONTENTC_PATH) + " " + args + " 2>" + (dir / "errors").string();
        const int status = std::system(command.c_str());
        std::ifstream in(dir / "errors");
        std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // std::system returns a wait status, not the exit code. A compiler killed by a signal
        // comes out as -1, so it cannot pass for the status 1 the bad-content tests expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
    }
    Result runPages() { return run("pages " + (dir / "out.cpp").string() + " " + (dir / "pages").string()); }
    Result runPicture(const std::string& text) {
        write(dir / "pic.pic", text);
        return run("picture " + (dir / "out.cpp").string() + " " + (dir / "pic.pic").string());
    }
};

TEST_F(ContentcTest, GoodPagesBuild) {
    writePages();
    const Result result = runPages();
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(fs::exists(dir / "out.cpp"));
}

TEST_F(ContentcTest, BadPagesStopTheBuildNamingFileAndLine) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        std::string error;
    };
    // The cases about characters keep the page at 18 lines, so the line count is not wrong as
    // well: 2 + 1 + 15 for the first. The expected position is line, then column, both counted
    // from 1.
    const Case cases[] = {
        {"letter outside the code page", "03.txt", lines(2) + "abcd\xC3\xB5\n" + lines(15),
         "03.txt:3:5: character U+00F5 '\xC3\xB5' has no code page 437 byte"},
        {"tab", "07.txt", "a\tb\n" + lines(17), "07.txt:1:2: control character U+0009"},
        {"carriage return", "08.txt", lines(4) + "dos\r\n" + lines(13),
         "08.txt:5:4: control character U+000D"},
        {"glyph of a control byte", "09.txt", "\xE2\x98\xBA\n" + lines(17),
         "09.txt:1:1: character U+263A is a control byte"},
        {"broken UTF-8", "10.txt", "ab\xC3\n" + lines(17), "10.txt:1:3: invalid UTF-8"},
        {"short numbered page", "12.txt", lines(17), "page has 17 lines, a numbered page has 18"},
        {"long final page", "final.txt", lines(14), "page has 14 lines, a final page has 13"},
    };
    for (const Case& c : cases) {
        // Starts from a full valid set, so the page written next is the one thing wrong in this
        // run.
        writePages();
        write(dir / "pages" / c.file, c.text);
        const Result result = runPages();
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << c.name << ": " << result.errors;
    }
}

const std::string kPictureHead = "script TitleScreen\nbegin clear\npair a 7 0\npair b 9 1\n";

TEST_F(ContentcTest, GoodPictureBuilds) {
    // The shade character takes three bytes but fills one cell. The glyph row is therefore two
    // cells wide and matches the two colours, which holds only if widths are counted in
    // characters.
    const Result result = runPicture(kPictureHead + "glyphs\n\xE2\x96\x91x|\ncolours\nab| line\n");
    EXPECT_EQ(result.status, 0) << result.errors;
}

TEST_F(ContentcTest, ColoursAndPositionsAtTheConsolesLimitsBuild) {
    // Uses both ends of the colour ranges, 0 and 31 for the foreground and 0 and 15 for the
    // background, and the last row and column. The test of bad pictures steps just past several of
    // these limits.
    const Result result = runPicture(kPictureHead +
                                     "begin move 25 80\nbegin colour 31 15\npair c 0 0\npair d 31 15\n"
                                     "end colour 0 0\nglyphs\nab|\ncolours\ncd| line\n");
    EXPECT_EQ(result.status, 0) << result.errors;
}

TEST_F(ContentcTest, BadPicturesStopTheBuildNamingRowAndColumn) {
    struct Case {
        const char* name;
        std::string body;
        std::string error;
        // Comes last with a default, so a case that needs another head adds a fourth value and the
        // rest leave it out.
        std::string head = kPictureHead;
    };
    const Case cases[] = {
        {"glyph without a byte", "glyphs\nab|\nx\xE2\x82\xACz|\ncolours\naa| line\naaa| line\n",
         "pic.pic:7:2: character U+20AC"},
        {"colour without a pair", "glyphs\nabc|\ncolours\naza| line\n",
         "pic.pic:8:2: colour 'z' has no pair line"},
        {"fill row not 80 wide", "glyphs\nabc|\ncolours\naaa| fill\n",
         "row 1 ends with fill but has 3 cells"},
        {"layers of different widths", "glyphs\nabc|\ncolours\naa| line\n",
         "row 1 has 3 glyphs but 2 colours"},
        {"unknown row ending", "glyphs\nabc|\ncolours\naaa| wrap\n",
         "row 1 must end with fill, line or run+line"},
        {"missing colour row", "glyphs\nabc|\nabc|\ncolours\naaa| line\n", "2 glyph rows but 1 colour rows"},
        // Line 5 is the first after the head.
        {"comment in the glyph layer", "glyphs\nab|\n# note\ncolours\naa| line\n",
         "pic.pic:7:1: a comment inside the glyph layer"},
        {"comment in the colour layer", "glyphs\nab|\ncolours\n# note\naa| line\n",
         "pic.pic:8:1: a comment inside the colour layer"},
        {"header line of spaces", "   \nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:1: a line of only spaces"},
        {"foreground too high", "begin colour 32 0\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:14: foreground 32 is outside 0-31"},
        {"negative foreground", "end colour -1\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:12: foreground -1 is outside 0-31"},
        {"pair background too high", "pair c 7 16\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:10: background 16 is outside 0-15"},
        {"row below the screen", "begin move 26 1\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:12: row 26 is outside 1-25"},
        {"column 0", "begin move 1 0\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:14: column 0 is outside 1-80"},
        {"position not a number", "begin move 1 x\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:14: 'x' is not a number"},
        {"pair with a word too many", "pair c 7 0 x\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:1: unknown line 'pair c 7 0 x'"},
        {"pair given twice", "pair a 9 1\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:6: pair 'a' is given again; the first is on line 3"},
        {"pair given twice, the same colours", "pair b 9 1\nglyphs\nab|\ncolours\nab| line\n",
         "pic.pic:5:6: pair 'b' is given again; the first is on line 4"},
        {"script the reader has not", "glyphs\nab|\ncolours\naa| line\n",
         "pic.pic:1:8: unknown script 'TitelScreen'", "script TitelScreen\npair a 7 0\n"},
        {"script name that is no identifier", "glyphs\nab|\ncolours\naa| line\n",
         "pic.pic:2:8: unknown script 'Title-Screen'", "# a picture\nscript Title-Screen\npair a 7 0\n"},
        {"second script line", "script PageFrame\nglyphs\nab|\ncolours\naa| line\n",
         "pic.pic:5:1: a second 'script' line; the first is on line 1"},
    };
    for (const Case& c : cases) {
        const Result result = runPicture(c.head + c.body);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << c.name << ": " << result.errors;
    }
}

// A font of 256 blank glyphs, glyph 0x41's rows replaced by `glyph41` when given.
std::string font(const std::string& glyph41 = "") {
    std::string out = "# a test font\n";
    for (int g = 0; g < 256; ++g) {
        char header[32];
        std::snprintf(header, sizeof header, "\nglyph 0x%02X%s\n", g, g == 0x41 ? "  A" : "");
        out += header;
        if (g == 0x41 && !glyph41.empty()) {
            // Goes in exactly as given, whatever its number or width of rows, so a test can
            // misshape this one glyph while the other 255 stay valid.
            out += glyph41;
        } else {
            for (int r = 0; r < 16; ++r) out += "........\n";
        }
    }
    return out;
}

TEST_F(ContentcTest, AFontBuildsWithRowsThatStartLikeComments) {
    std::string a;
    // The top row begins with '#', just as the font's comment line does, and must still be read as
    // pixels.
    for (int r = 0; r < 16; ++r) a += r == 0 ? "#......#\n" : "........\n";
    write(dir / "f.font", font(a));
    const Result result = run("font " + (dir / "out.cpp").string() + " " + (dir / "f.font").string());
    ASSERT_EQ(result.status, 0) << result.errors;
    std::ifstream in(dir / "out.cpp");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leftmost pixel is the highest bit, so "#......#" is 128 + 1 = 129, and the 15 blank rows
    // are 0.
    EXPECT_NE(out.find("{{129, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}"), std::string::npos)
        << "the first row of glyph 0x41 is its leftmost and rightmost pixel";
}

TEST_F(ContentcTest, AGlyphOfTheWrongShapeStopsTheBuildNamingItsLine) {
    const std::string dots = "........\n";
    std::string fifteen;
    for (int r = 0; r < 15; ++r) fifteen += dots;
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // Glyph 0x41's header is on line 3 + 18 * 0x41 = 1173.
    const Case cases[] = {
        {"a short row", font("......\n" + fifteen), "f.font:1174: glyph 0x41: a row of 6 pixels, not 8"},
        {"a long row", font(fifteen + ".........\n"), "f.font:1189: glyph 0x41: a row of 9 pixels, not 8"},
        {"a stray character", font("...o....\n" + fifteen), "f.font:1174:4: glyph 0x41: 'o' is neither"},
        {"fifteen rows", font(fifteen + "\n"), "f.font:1189: glyph 0x41 has 15 rows, not 16"},
        {"a glyph out of order",
         [] {
             std::string f = font();
             f.replace(f.find("glyph 0x42"), 10, "glyph 0x43");
             return f;
         }(),
         "f.font:1191: glyph 0x43 where glyph 0x42 comes next"},
        {"a lower-case code",
         [] {
             std::string f = font();
             // The value is still the one due here; only the case of the hex digit differs, so
             // this checks the spelling of the header and not the order.
             f.replace(f.find("glyph 0x4A"), 10, "glyph 0x4a");
             return f;
         }(),
         "expected 'glyph 0xNN'"},
        {"a glyph missing at the end", font().substr(0, font().find("\nglyph 0xFF")),
         "the font has 255 glyphs, not 256"},
    };
    for (const Case& c : cases) {
        write(dir / "f.font", c.text);
        const Result result = run("font " + (dir / "out.cpp").string() + " " + (dir / "f.font").string());
        // Exactly 1 is required, so a crash or a failure to start the compiler does not count as
        // refusing the font.
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << c.name << ": " << result.errors;
    }
}

}  // namespace
