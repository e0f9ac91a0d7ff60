// The one escaping rule for text on its way to a terminal: as one line, as
// lines (an essay), and in pieces cut anywhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/terminal_text.h"

namespace velloquin {
namespace {

struct escape_case {
    std::string text;
    std::string as_line;   // escaped_for_line
    std::string as_lines;  // escaped_for_terminal
};

const std::vector<escape_case>& escape_cases() {
    static const std::vector<escape_case> cases = {
        {"plain \"paper\".pdf", "plain \"paper\".pdf", "plain \"paper\".pdf"},
        {"back\\slash stays", "back\\slash stays", "back\\slash stays"},
        {"two\nlines\r\n", "two\\nlines\\r\\n", "two\nlines\\r\n"},
        {"tab\there", "tab\\there", "tab\there"},
        {"cr\roverwrites", "cr\\roverwrites", "cr\\roverwrites"},
        {"red \x1b[31mtext\x1b[0m", "red \\x1b[31mtext\\x1b[0m", "red \\x1b[31mtext\\x1b[0m"},
        {"clear\x1b[2J\x1b[H", "clear\\x1b[2J\\x1b[H", "clear\\x1b[2J\\x1b[H"},
        {"clip \x1b]52;c;aGk=\x07", "clip \\x1b]52;c;aGk=\\x07", "clip \\x1b]52;c;aGk=\\x07"},
        {"link \x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\", "link \\x1b]8;;http://x\\x1b\\a\\x1b]8;;\\x1b\\",
         "link \\x1b]8;;http://x\\x1b\\a\\x1b]8;;\\x1b\\"},
        {std::string("nul\0cut", 7), "nul\\x00cut", "nul\\x00cut"},
        {"del\x7f bell\x07 ff\x0c vt\x0b bs\x08", "del\\x7f bell\\x07 ff\\x0c vt\\x0b bs\\x08",
         "del\\x7f bell\\x07 ff\\x0c vt\\x0b bs\\x08"},
        // C1: U+0080, CSI U+009B, OSC U+009D, U+009F; U+00A0 is a character.
        {"\xC2\x80 \xC2\x9B"
         "2J \xC2\x9D"
         "52 \xC2\x9F \xC2\xA0",
         "\\u0080 \\u009b2J \\u009d52 \\u009f \xC2\xA0", "\\u0080 \\u009b2J \\u009d52 \\u009f \xC2\xA0"},
        // Bidirectional embeddings, overrides and isolates; the marks around them stay.
        {"fdp.\xE2\x80\xAE"
         "exe",
         "fdp.\\u202eexe", "fdp.\\u202eexe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d",
         "\\u202a\\u202b\\u202c\\u202d"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069",
         "\\u2066\\u2067\\u2068\\u2069"},
        {"mark \xE2\x80\x8F and \xE2\x80\xA9 and \xE2\x81\xA5", "mark \xE2\x80\x8F and \xE2\x80\xA9 and \xE2\x81\xA5",
         "mark \xE2\x80\x8F and \xE2\x80\xA9 and \xE2\x81\xA5"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84 \xE8\xAB\x96\xE6\x96\x87",
         "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84 \xE8\xAB\x96\xE6\x96\x87",
         "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x84 \xE8\xAB\x96\xE6\x96\x87"},
        // Bytes that are not UTF-8, one escape each.
        {"latin-1 caf\xE9, lone \x9B, cut \xE2\x80", "latin-1 caf\\xe9, lone \\x9b, cut \\xe2\\x80",
         "latin-1 caf\\xe9, lone \\x9b, cut \\xe2\\x80"},
        {"overlong \xC0\xAF, surrogate \xED\xA0\x80, big \xF4\x90\x80\x80",
         "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, big \\xf4\\x90\\x80\\x80",
         "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, big \\xf4\\x90\\x80\\x80"},
        {"velloquin-cli: error: x.pdf\nvelloquin-cli: 0 requests",
         "velloquin-cli: error: x.pdf\\nvelloquin-cli: 0 requests",
         "velloquin-cli: error: x.pdf\nvelloquin-cli: 0 requests"},
    };
    return cases;
}

TEST(terminal_text, escapes_what_would_steer_the_terminal) {
    for (const auto& c : escape_cases()) {
        EXPECT_EQ(escaped_for_line(c.text), c.as_line) << c.as_line;
        EXPECT_EQ(escaped_for_terminal(c.text), c.as_lines) << c.as_line;
    }
}

// What is shown holds nothing to escape: a message escaped once and shown
// through another escaping place reads the same.
TEST(terminal_text, escaping_twice_changes_nothing) {
    for (const auto& c : escape_cases()) {
        EXPECT_EQ(escaped_for_line(c.as_line), c.as_line) << c.as_line;
        EXPECT_EQ(escaped_for_terminal(c.as_lines), c.as_lines) << c.as_line;
    }
}

TEST(terminal_text, steers_terminal_at_the_edges_of_each_range) {
    struct range_case {
        char32_t c;
        bool steers;
    };
    for (const auto& c :
         {range_case{0x00, true}, range_case{0x1F, true}, range_case{0x20, false}, range_case{0x7E, false},
          range_case{0x7F, true}, range_case{0x9F, true}, range_case{0xA0, false}, range_case{0x2029, false},
          range_case{0x202A, true}, range_case{0x202E, true}, range_case{0x202F, false}, range_case{0x2065, false},
          range_case{0x2066, true}, range_case{0x2069, true}, range_case{0x206A, false}}) {
        EXPECT_EQ(steers_terminal(c.c), c.steers) << std::hex << static_cast<unsigned>(c.c);
    }
}

// Pieces cut at every byte show what the whole text shows: a character cut
// in two is held back until its end comes; one never finished shows as bytes.
TEST(terminal_text, pieces_cut_anywhere_show_as_the_whole) {
    for (const auto& c : escape_cases()) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            for (std::size_t second = cut; second <= c.text.size(); ++second) {
                terminal_text_pieces pieces;
                std::string shown = pieces.add(c.text.substr(0, cut));
                shown += pieces.add(c.text.substr(cut, second - cut));
                shown += pieces.add(c.text.substr(second));
                shown += pieces.finish();
                ASSERT_EQ(shown, c.as_lines) << c.as_line << " cut at " << cut << " and " << second;
            }
        }
    }
}

TEST(terminal_text, a_piece_shows_at_once_all_but_an_unfinished_character) {
    terminal_text_pieces pieces;
    EXPECT_EQ(pieces.add("Le r\xC3"), "Le r");
    EXPECT_EQ(pieces.add("\xA9sum\xE2\x80"), "\xC3\xA9sum");
    EXPECT_EQ(pieces.add("\xAE"), "\\u202e");
    EXPECT_EQ(pieces.add("\xF0\x9F"), "");
    EXPECT_EQ(pieces.finish(), "\\xf0\\x9f");
    EXPECT_EQ(pieces.finish(), "");
}

// A line cut to fit a terminal never takes more cells than it has: wide
// characters count two, combining marks none; the cut ends in "…".
TEST(terminal_text, a_line_is_cut_to_the_cells_it_may_take) {
    struct fit_case {
        std::string text;
        std::size_t cells;  // cells_of(text)
        std::size_t width;  // cut to this many cells
        std::string fitted;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string cjk = "\xE8\xAB\x96\xE6\x96\x87";  // two wide characters
    const std::string e_acute = "e\xCC\x81";             // e and a combining acute accent
    const std::vector<fit_case> cases = {
        {"short", 5, 10, "short"},
        {"exactly ten", 11, 11, "exactly ten"},
        {"one too many", 12, 11, "one too ma" + ellipsis},
        {cjk + "ab", 6, 5, cjk + ellipsis},  // the second wide character would need 2 more cells than are left
        {cjk + "ab", 6, 4, "\xE8\xAB\x96" + ellipsis},
        {"caf" + e_acute + "s", 5, 5, "caf" + e_acute + "s"},
        {"\xF0\x9F\x93\x84 report", 9, 4, "\xF0\x9F\x93\x84 " + ellipsis},
        {"\xE2\x8C\x9A", 2, 2, "\xE2\x8C\x9A"},                            // U+231A, a wide emoji
        {"\xE2\x9A\xA1 fast", 7, 3, "\xE2\x9A\xA1" + ellipsis},            // U+26A1
        {"\xE2\xAD\x90\xE2\xAD\x90", 4, 3, "\xE2\xAD\x90" + ellipsis},     // U+2B50 twice
        {"\xE2\x98\x80\xEF\xB8\x8F!", 3, 3, "\xE2\x98\x80\xEF\xB8\x8F!"},  // U+2600 as an emoji (U+FE0F)
        // U+16FE0, U+1B000 and U+1B2FF: Tangut's marks, the kana supplement
        {"\xF0\x96\xBF\xA0\xF0\x9B\x80\x80\xF0\x9B\x8B\xBF", 6, 5, "\xF0\x96\xBF\xA0\xF0\x9B\x80\x80" + ellipsis},
        // Just outside the wide blocks: U+22FF, U+27C0, U+2C00, U+16FDF, U+1B300.
        {"\xE2\x8B\xBF\xE2\x9F\x80\xE2\xB0\x80\xF0\x96\xBF\x9F\xF0\x9B\x8C\x80", 5, 5,
         "\xE2\x8B\xBF\xE2\x9F\x80\xE2\xB0\x80\xF0\x96\xBF\x9F\xF0\x9B\x8C\x80"},
        {"a\\x1b[2Jb", 9, 5, "a\\x1" + ellipsis},
        {"anything", 8, 1, ellipsis},
        {"anything", 8, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cells_of(c.text), c.cells);
        EXPECT_EQ(fitted_to_cells(c.text, c.width), c.fitted);
        EXPECT_LE(cells_of(fitted_to_cells(c.text, c.width)), c.width);
    }
}

}  // namespace
}  // namespace velloquin
