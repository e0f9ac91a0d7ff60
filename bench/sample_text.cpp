/*
 * Makes pseudo-random text of a wanted size that mixes ASCII words, multi-byte words and unusual
 * whitespace. Each round of the loop takes one number from a seeded engine and derives from it the
 * word and the separator after it. The tables are therefore part of the result: changing their
 * length or order changes the text a seed gives.
 */
#include "sample_text.h"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

namespace velloquin::bench {
namespace {

constexpr std::array<std::string_view, 48> ascii_words = {"the",          "of",
                                                          "and",          "in",
                                                          "to",           "a",
                                                          "is",           "that",
                                                          "we",           "for",
                                                          "with",         "as",
                                                          "by",           "on",
                                                          "this",         "are",
                                                          "model",        "results",
                                                          "data",         "method",
                                                          "analysis",     "between",
                                                          "significant",  "experiment",
                                                          "measurements", "distribution",
                                                          "parameters",   "observed",
                                                          "(Fig.",        "3)",
                                                          "et",           "al.",
                                                          "[12]",         "p<0.05",
                                                          "increase",     "temperature",
                                                          "samples",      "respectively,",
                                                          "approach.",    "However,",
                                                          "proposed",     "network",
                                                          "error",        "0.734",
                                                          "1998;",        "Table",
                                                          "estimation",   "structure"};

// Together these hold UTF-8 characters of two, three and four bytes.
constexpr std::array<std::string_view, 10> multibyte_words = {"naïve", "Schrödinger", "Größe", "α-helix", "β=0.5",
                                                              "Δt",    "データ",      "模型",  "😀",       "𝑥₁"};

// Whitespace between words, most of it a single blank.
constexpr std::array<std::string_view, 10> separators = {"\n",     "\t",     "  ",     "\r\n", "\f",
                                                         "\u00A0", "\u2009", "\u3000", " \n ", "\u202F"};

}  // namespace

// The text ends with a whole word and its separator, so it can run a few bytes past `size` but
// never stops inside a character. A size of 0 gives an empty text.
std::string make_sample_text(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);  // the engine's output is fixed by the standard
    std::string text;
    // The spare bytes hold that overrun, at most 15 bytes with these tables, without another
    // allocation.
    text.reserve(size + 64);
    while (text.size() < size) {
        const std::uint32_t r = random();
        // About 6 words in 100 are multi-byte ones.
        if (r % 100 < 6) {
            text += multibyte_words[(r >> 8) % multibyte_words.size()];
        } else {
            text += ascii_words[(r >> 8) % ascii_words.size()];
        }
        // Values 90 to 99 select one of the ten separators, so that table must keep ten entries. A
        // draw of 6094853 leaves 53 when divided by 100 and picks "the"; its upper bits give 93,
        // so separators[3], "\r\n", follows.
        const std::uint32_t s = (r >> 16) % 100;
        text += s < 90 ? std::string_view(" ") : separators[s - 90];
    }
    return text;
}

}  // namespace velloquin::bench
