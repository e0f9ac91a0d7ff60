#include "figures/figure_context.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/text_helpers.h"
#include "figures/figure_characters.h"

namespace velloquin {
namespace {

// Words that number what follows them rather than count it.
constexpr std::string_view label_words[] = {
    "table",      "tables",     "tab",        "tabs",      "figure",     "figures",     "fig",       "figs",
    "section",    "sections",   "sec",        "secs",      "sect",       "chapter",     "chapters",  "chap",
    "ch",         "equation",   "equations",  "eq",        "eqs",        "eqn",         "eqns",      "appendix",
    "appendices", "page",       "pages",      "reference", "references", "ref",         "refs",      "footnote",
    "footnotes",  "note",       "notes",      "line",      "lines",      "step",        "steps",     "algorithm",
    "algorithms", "alg",        "theorem",    "theorems",  "thm",        "lemma",       "lemmas",    "proposition",
    "corollary",  "definition", "example",    "examples",  "experiment", "experiments", "exp",       "study",
    "studies",    "panel",      "panels",     "row",       "rows",       "column",      "columns",   "col",
    "cols",       "item",       "items",      "part",      "parts",      "volume",      "vol",       "issue",
    "version",    "hypothesis", "supplement", "box",       "question",   "questions",   "criterion", "criteria",
};
// Abbreviations that are labels only with their full stop: "p. 7", "No. 12".
constexpr std::string_view stopped_label_words[] = {"p", "pp", "no", "nos", "ex"};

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
    if (pos > 0 && text[pos - 1] == '(') pos = before_blanks(text, pos - 1, 1);
    if (character_before(text, pos).code_point == 0x00A7) return true;  // §
    const bool stopped = pos > 0 && text[pos - 1] == '.';
    const std::size_t word_end = stopped ? pos - 1 : pos;
    std::size_t word_begin = word_end;
    while (word_begin > 0 && word_end - word_begin < 12 && is_letter(static_cast<unsigned char>(text[word_begin - 1])))
        --word_begin;
    if (word_begin == word_end || is_letter(character_before(text, word_begin).code_point)) return false;
    const std::string word = lower_case(text.substr(word_begin, word_end - word_begin));
    const auto is = [&word](std::string_view label) { return label == word; };
    return std::any_of(std::begin(label_words), std::end(label_words), is) ||
           (stopped && std::any_of(std::begin(stopped_label_words), std::end(stopped_label_words), is));
}

std::size_t reference_list_end(std::string_view text, std::size_t begin) {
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
    const char32_t c = character_before(text, before_blanks(text, begin, 2)).code_point;
    return c == '=' || c == '<' || c == '>' || c == '~' || c == 0x2248 || c == 0x223C || c == 0x2264 || c == 0x2265;
}

std::size_t name_end(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const text_character c = character_at(text, pos);
        const bool inside = is_word_character(c.code_point) || c.code_point == '.' || c.code_point == '-' ||
                            c.code_point == '/' || c.code_point == ':';
        // A trailing full stop or dash ends the sentence, not the name.
        if (!inside ||
            (!is_word_character(character_at(text, pos + c.length).code_point) && !is_word_character(c.code_point)))
            break;
        pos += c.length;
    }
    return pos;
}

}  // namespace velloquin
