#pragma once
// What the words around a number say about it: a label ("Table 3"), a
// reference list ("[12, 14]"), a comparison ("n = 2019").

#include <cstddef>
#include <string_view>

namespace velloquin {

// Whether the number starting at `begin` numbers a table, figure, section,
// equation, page, reference and the like: "Table 3", "Fig. 2", "Eq. (12)",
// "pp. 12-15", "§4".
bool follows_label(std::string_view text, std::size_t begin);

// When the number at `begin` sits in a bracketed list of reference numbers
// ("[12]", "[3, 12-15]"), the offset after the closing bracket; npos otherwise.
std::size_t reference_list_end(std::string_view text, std::size_t begin);

// Whether a comparison sign (=, <, >, ≈, ~, ≤, ≥) comes right before `begin`.
bool follows_comparison(std::string_view text, std::size_t begin);

// `pos` moved back over at most `most` blank characters.
std::size_t before_blanks(std::string_view text, std::size_t pos, int most);

// The end of the word, name or path that goes on through `pos`: letters,
// digits and the . - _ / : inside it.
std::size_t name_end(std::string_view text, std::size_t pos);

}  // namespace velloquin
