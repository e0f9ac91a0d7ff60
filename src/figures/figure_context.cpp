/*
 * Judges a number by the characters on either side of it. Scans start at a byte offset and move
 * outward one character at a time; the backward ones are bounded by a count of blanks, a word
 * length or a reach in bytes, so a call does not run back through a long text. Label words are
 * lowered and then looked up by binary search in sorted tables.
 */
#include "figures/figure_context.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "figures/figure_characters.h"

namespace velloquin {
namespace {

// Words that number what follows them rather than count it, in byte order.
constexpr std::string_view label_words[] = {
    "alg",        "algorithm",  "algorithms", "appendices",  "appendix",    "box",        "ch",        "chap",
    "chapter",    "chapters",   "col",        "cols",        "column",      "columns",    "corollary", "criteria",
    "criterion",  "definition", "eq",         "eqn",         "eqns",        "eqs",        "equation",  "equations",
    "example",    "examples",   "exp",        "experiment",  "experiments", "fig",        "figs",      "figure",
    "figures",    "footnote",   "footnotes",  "hypothesis",  "issue",       "item",       "items",     "lemma",
    "lemmas",     "line",       "lines",      "note",        "notes",       "page",       "pages",     "panel",
    "panels",     "part",       "parts",      "proposition", "question",    "questions",  "ref",       "reference",
    "references", "refs",       "row",        "rows",        "sec",         "secs",       "sect",      "section",
    "sections",   "step",       "steps",      "studies",     "study",       "supplement", "tab",       "table",
    "tables",     "tabs",       "theorem",    "theorems",    "thm",         "version",    "vol",       "volume",
};
// std::binary_search needs this order, so a word added out of place stops the build instead of
// being missed at run time.
static_assert(std::is_sorted(std::begin(label_words), std::end(label_words)));
// Abbreviations that are labels only with their full stop: "p. 7", "No. 12".
constexpr std::string_view stopped_label_words[] = {"ex", "no", "nos", "p", "pp"};
static_assert(std::is_sorted(std::begin(stopped_label_words), std::end(stopped_label_words)));

// Letters and full stops are not accepted, so neither "[see 12]" nor "[1.5]" passes for a list of
// references.
bool is_reference_list_character(char32_t c) {
    return is_digit(c) || c == ',' || c == ';' || c == ' ' || c == '-' || c == 0x2013 || c == 0x00A0;
}

// How far a bracket may be from the number in a reference list.
constexpr std::size_t reference_list_reach = 48;

}  // namespace

std::size_t before_blanks(std::string_view text, std::size_t pos, int most) {
    for (int taken = 0; taken < most; ++taken) {
        const text_character c = character_before(text, pos);
        if (c.length == 0 || !is_blank(c.code_point)) break;
        pos -= c.length;
    }
    return pos;
}

bool follows_label(std::string_view text, std::size_t begin) {
    std::size_t pos = before_blanks(text, begin, 2);
    // For "Eq. (12)" this steps over the bracket and the blank before it, leaving pos just after
    // the full stop.
    if (pos > 0 && text[pos - 1] == '(') pos = before_blanks(text, pos - 1, 1);
    if (character_before(text, pos).code_point == 0x00A7) return true;  // §
    const bool stopped = pos > 0 && text[pos - 1] == '.';
    const std::size_t word_end = stopped ? pos - 1 : pos;
    std::size_t word_begin = word_end;
    // The limit of 12 is the size of the letters array below, and the longest label words, such as
    // "proposition", have 11 letters.
    while (word_begin > 0 && word_end - word_begin < 12 && is_letter(static_cast<unsigned char>(text[word_begin - 1])))
        --word_begin;
    // A label must match as a whole word. In "configuration 3" the loop stops after 12 letters
    // with the "c" still before them, so the answer is false.
    if (word_begin == word_end || is_letter(character_before(text, word_begin).code_point)) return false;
    std::array<char, 12> letters{};
    for (std::size_t i = word_begin; i < word_end; ++i) {
        const char c = text[i];
        letters[i - word_begin] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view word(letters.data(), word_end - word_begin);
    // Words of the first table match with or without a full stop, so "fig 2" and "Fig. 2" both
    // count. The second table is asked only after a full stop, so "no 12" does not.
    return std::binary_search(std::begin(label_words), std::end(label_words), word) ||
           (stopped && std::binary_search(std::begin(stopped_label_words), std::end(stopped_label_words), word));
}

std::size_t reference_list_end(std::string_view text, std::size_t begin) {
    // Looks back for the opening bracket, then forward from begin for the closing one, with only
    // list characters allowed between. In "[3, 12-15]" with begin at 4, the scan back passes the
    // blank, the comma and the 3, and the scan forward meets the closing bracket at 9, so the
    // result is 10.
    std::size_t pos = begin;
    for (;;) {
        const text_character c = character_before(text, pos);
        if (c.code_point == '[') break;
        if (c.length == 0 || begin - pos > reference_list_reach || !is_reference_list_character(c.code_point))
            return std::string_view::npos;
        pos -= c.length;
    }
    for (std::size_t end = begin; end - begin <= reference_list_reach;) {
        const text_character c = character_at(text, end);
        if (c.code_point == ']') return end + 1;
        if (c.length == 0 || !is_reference_list_character(c.code_point)) break;
        end += c.length;
    }
    return std::string_view::npos;
}

bool follows_comparison(std::string_view text, std::size_t begin) {
    // Only the character nearest the number counts, so ">=" passes by its "=". At the start of the
    // text the code point is 0, which matches no sign.
    const char32_t c = character_before(text, before_blanks(text, begin, 2)).code_point;
    return c == '=' || c == '<' || c == '>' || c == '~' || c == 0x2248 || c == 0x223C || c == 0x2264 || c == 0x2265;
}

std::size_t name_end(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const text_character c = character_at(text, pos);
        // A word character passes by itself, a joining mark only when a word character follows it.
        // From the 2 in "v2.1-rc." the scan ends after "rc".
        const bool inside = is_word_character(c.code_point) || c.code_point == '.' || c.code_point == '-' ||
                            c.code_point == '/' || c.code_point == ':';
        // A trailing full stop or dash ends the sentence, not the name.
        if (!inside ||
            (!is_word_character(character_at(text, pos + c.length).code_point) && !is_word_character(c.code_point)))
            break;
        pos += c.length;
    }
    // This can equal the starting pos when nothing there belongs to a name; find_figures still
    // moves on by at least one byte.
    return pos;
}

}  // namespace velloquin
