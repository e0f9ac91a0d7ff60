// clean_text: what a chunk keeps before it is sent.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8_decoding.h"
#include "text/text_preparation.h"
#include "text/unicode_tables.h"

namespace velloquin {
namespace {

using byte = unsigned char;

// The ASCII bytes cleaning keeps: \t \n \v \f \r and U+0020..U+007E.
constexpr std::array<std::uint8_t, 128> make_ascii_table() {
    std::array<std::uint8_t, 128> keep{};
    for (int b = 0x09; b <= 0x0D; ++b) keep[b] = 1;
    for (int b = 0x20; b <= 0x7E; ++b) keep[b] = 1;
    return keep;
}
constexpr std::array<std::uint8_t, 128> ascii_table = make_ascii_table();

// The letters of the ligatures U+FB00..U+FB06 (ff, fi, fl, ffi, ffl, long s t, st).
constexpr std::array<std::string_view, 7> ligature_letters = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

// Copies the ASCII bytes from `p` on that cleaning keeps, up to the first
// byte outside ASCII or `end`; returns where it stopped.
const byte* copy_ascii(const byte* p, const byte* end, char* out, std::size_t& kept) {
    for (; p < end && *p < 0x80; ++p) {
        out[kept] = static_cast<char>(*p);
        kept += ascii_table[*p];
    }
    return p;
}

}  // namespace

std::string clean_text(std::string_view text) {
    // Nothing grows: a ligature takes three bytes and becomes at most three letters.
    std::string cleaned(text.size(), '\0');
    char* const out = cleaned.data();
    std::size_t kept = 0;
    const byte* p = reinterpret_cast<const byte*>(text.data());
    const byte* const end = p + text.size();
    while (true) {
        p = copy_ascii(p, end, out, kept);
        if (p == end) break;
        const utf8_character character = decode_utf8(p, end);
        const char32_t cp = character.code_point;
        if (cp >= 0xFB00 && cp <= 0xFB06) {
            const std::string_view letters = ligature_letters[cp - 0xFB00];
            std::memcpy(out + kept, letters.data(), letters.size());
            kept += letters.size();
        } else if (cp != invalid_utf8 && !is_dropped_by_cleaning(cp)) {
            std::memcpy(out + kept, p, character.length);
            kept += character.length;
        }
        p += character.length;
    }
    cleaned.resize(kept);
    return cleaned;
}

std::vector<std::string> prepare_chunks(std::string_view text, std::size_t max_words) {
    std::vector<std::string> chunks = split_text_into_chunks(text, max_words);
    for (std::string& chunk : chunks) chunk = clean_text(chunk);
    return chunks;
}

}  // namespace velloquin
