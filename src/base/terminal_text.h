#pragma once
// The one rule for text that came from outside (a service's model ids and
// messages, file names, what the journal holds, the essay) on its way to a
// terminal: nothing in it may steer the terminal or reorder what is shown.
// The characters that could are C0 controls, DEL, C1 controls (U+0080 to
// U+009F, CSI and OSC among them) and the bidirectional embeddings,
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069); they are
// shown as escapes ("\x1b", "\u009b", "\u202e"), as are bytes that are not
// UTF-8 ("\xe9"). Everything else, the backslash included, is unchanged, so
// escaping twice changes nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace velloquin {

// Whether `c` would act on a terminal instead of showing.
bool steers_terminal(char32_t c);

// `text` as one line: line feeds and tabs are escaped too ("\n", "\t").
std::string escaped_for_line(std::string_view text);

// `text` as lines (an essay): line feeds and tabs stay, the rest as above.
std::string escaped_for_terminal(std::string_view text);

// How many terminal cells `text` (already escaped) takes on one line: East
// Asian wide characters, most emoji and every character of the symbol blocks
// that hold emoji (U+2300 to U+23FF, U+2600 to U+27BF, U+2B00 to U+2BFF) two,
// combining marks none, the rest one. Where a terminal might draw a character
// narrower, this counts it wider, so that a line cut to fit never wraps.
std::size_t cells_of(std::string_view text);

// `text` cut to at most `cells` cells, ending in "…" when something was cut.
std::string fitted_to_cells(std::string_view text, std::size_t cells);

// escaped_for_terminal for text that arrives in pieces: a UTF-8 sequence cut
// between two pieces is held back until its end comes, so it shows as the
// character it is.
class terminal_text_pieces {
public:
    // What `piece` adds to the screen.
    std::string add(std::string_view piece);
    // The bytes still held back (a sequence never finished), escaped.
    std::string finish();

private:
    std::string held_;
};

}  // namespace velloquin
