/*
 * Splits text into words, groups or counts those words, and cleans text, all by decoding UTF-8
 * into one code point at a time and encoding the result again. Splitting and cleaning share the
 * same decoder and encoder but differ in the set they look characters up in. Chunking and counting
 * both build the full list of words first, so they agree on what a word is. The lookup sets are
 * built on first use and then only read.
 */
#include "naive_text_preparation.h"

#include <set>

#include "text/unicode_tables.h"

namespace velloquin::bench {
namespace {

// The ranges hold 5, 5 and 11 code points and the list 8 more, 29 in all. U+200B lies just past
// the third range, so it does not separate words.
const std::set<char32_t>& whitespace_set() {
    static const std::set<char32_t> set = [] {
        std::set<char32_t> s;
        for (char32_t c = 0x09; c <= 0x0D; ++c) s.insert(c);
        for (char32_t c = 0x1C; c <= 0x20; ++c) s.insert(c);
        for (char32_t c = 0x2000; c <= 0x200A; ++c) s.insert(c);
        s.insert({0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000});
        return s;
    }();
    return set;
}

// The 94 visible ASCII characters and six kinds of white space; other ASCII control characters are
// absent and so get dropped by cleaning.
const std::set<char32_t>& printable_set() {
    static const std::set<char32_t> set = [] {
        std::set<char32_t> s;
        for (char32_t c = 0x21; c <= 0x7E; ++c) s.insert(c);
        s.insert({U' ', U'\t', U'\n', U'\r', U'\v', U'\f'});
        return s;
    }();
    return set;
}

// Decodes the UTF-8 character at text[i] and moves i past it; a malformed
// byte becomes U+FFFD.
char32_t decode_next(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // Length 0 marks a continuation byte (0x80 to 0xBF) where a lead byte is expected. It is
    // handled like a sequence that would run past the end, which keeps the reads below in bounds.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The shift leaves only the payload bits of the lead byte. For E2 82 AC the mask is 0x0F,
    // giving 2, then 0x82, then 0x20AC.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: E2 41 42 gives U+FFFD, A, B.
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return code;
}

// The ranges choose one to four bytes; U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string to_utf8(const std::u32string& word) {
    std::string out;
    for (const char32_t c : word) append_utf8(out, c);
    return out;
}

// The words of `text`, each decoded into a string of code points and then
// encoded back into a UTF-8 string of its own.
std::vector<std::string> split_words(std::string_view text) {
    const std::set<char32_t>& whitespace = whitespace_set();
    std::vector<std::string> words;
    std::u32string word;
    // The loop has no step of its own because decode_next moves i on by at least one byte.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = decode_next(text, i);
        if (whitespace.count(c) != 0) {
            // The test keeps runs of whitespace, and whitespace at the start, from producing empty
            // words.
            if (!word.empty()) words.push_back(to_utf8(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(to_utf8(word));
    return words;
}

}  // namespace

std::vector<std::string> naive_split_text_into_chunks(std::string_view text, std::size_t max_words) {
    const std::vector<std::string> words = split_words(text);
    std::vector<std::string> chunks;
    std::string chunk;
    std::size_t count = 0;
    for (const std::string& word : words) {
        if (count > 0) chunk += ' ';
        chunk += word;
        // Five words with max_words 2 give chunks of 2, 2 and 1. With max_words 0 the count never
        // matches, so all the words end up in one chunk.
        if (++count == max_words) {
            chunks.push_back(chunk);
            chunk.clear();
            count = 0;
        }
    }
    if (count > 0) chunks.push_back(chunk);
    return chunks;
}

std::size_t naive_count_words(std::string_view text) { return split_words(text).size(); }

std::string naive_clean_text(std::string_view text) {
    const std::set<char32_t>& printable = printable_set();
    std::string cleaned;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = decode_next(text, i);
        // Ligatures are spelled out before the keep-or-drop test, so they never reach it; U+FB03
        // takes index 3, "ffi".
        if (c >= 0xFB00 && c <= 0xFB06) {
            static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
            cleaned += letters[c - 0xFB00];
        } else if (c < 0x80 ? printable.count(c) != 0 : !is_dropped_by_cleaning(c)) {
            append_utf8(cleaned, c);
        }
    }
    return cleaned;
}

}  // namespace velloquin::bench
