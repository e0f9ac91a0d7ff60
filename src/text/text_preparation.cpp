#include "text_preparation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>


namespace velloquin {
namespace {

using byte = unsigned char;

// Byte classes for the word rule. A whitespace code point outside ASCII always
// starts with one of the lead bytes C2, E1, E2 or E3; such a byte is never part
// of another character, so a whitespace sequence can be recognised wherever
// it starts. Every other byte (continuation bytes and invalid bytes included)
// is part of a word.
enum byte_class : std::uint8_t { word_byte = 0, space_byte = 1, maybe_space = 2 };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0x09; b <= 0x0D; ++b) classes[b] = space_byte;
    for (int b = 0x1C; b <= 0x20; ++b) classes[b] = space_byte;
    classes[0xC2] = maybe_space;
    classes[0xE1] = maybe_space;
    classes[0xE2] = maybe_space;
    classes[0xE3] = maybe_space;
    return classes;
}
constexpr std::array<std::uint8_t, 256> byte_classes = make_byte_classes();

// Length in bytes of the non-ASCII whitespace character at `p`, or 0.
// `p` points at a maybe_space byte; `end` bounds the text.
std::size_t non_ascii_space_length(const byte* p, const byte* end) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left < 2) return 0;
    const byte b1 = p[1];
    switch (p[0]) {
        case 0xC2:  // U+0085, U+00A0
            return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
        case 0xE1:  // U+1680
            return (left >= 3 && b1 == 0x9A && p[2] == 0x80) ? 3 : 0;
        case 0xE2: {
            if (left < 3) return 0;
            const byte b2 = p[2];
            if (b1 == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
                const bool space = (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
                return space ? 3 : 0;
            }
            return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;  // U+205F
        }
        case 0xE3:  // U+3000
            return (left >= 3 && b1 == 0x80 && p[2] == 0x80) ? 3 : 0;
        default:
            return 0;
    }
}

// Where split_text_into_chunks stands: the joined words written so far, the
// words in the current chunk, and whether the last character was whitespace.
struct join_state {
    char* out;
    std::size_t kept = 0;
    std::size_t words = 0;
    bool after_space = true;
};

// Copies characters from `p` into the joined text (a run of whitespace becomes
// one space; leading whitespace is dropped) until the end of the text, a byte
// that may start a non-ASCII space, or a word that would be the first beyond
// `max_words`. Returns where it stopped. Kept free of calls and branches on
// the data so that the loop runs at memory speed.
const byte* join_single_bytes(const byte* p, const byte* end, std::size_t max_words,
                              join_state& state) {
    char* const out = state.out;
    std::size_t kept = state.kept;
    std::size_t words = state.words;
    bool after_space = state.after_space;
    for (; p < end; ++p) {
        const std::uint8_t c = byte_classes[*p];
        if (c == maybe_space) break;
        const bool space = c == space_byte;
        const bool word_start = !space & after_space;
        if (word_start & (words == max_words)) break;
        words += static_cast<std::size_t>(word_start);
        out[kept] = space ? ' ' : static_cast<char>(*p);
        kept += static_cast<std::size_t>(!(space & after_space));
        after_space = space;
    }
    state.kept = kept;
    state.words = words;
    state.after_space = after_space;
    return p;
}

// The bytes clean_text keeps: \t \n \v \f \r and U+0020..U+007E.
constexpr std::array<std::uint8_t, 256> make_printable_table() {
    std::array<std::uint8_t, 256> keep{};
    for (int b = 0x09; b <= 0x0D; ++b) keep[b] = 1;
    for (int b = 0x20; b <= 0x7E; ++b) keep[b] = 1;
    return keep;
}
constexpr std::array<std::uint8_t, 256> printable_table = make_printable_table();

bool is_continuation(byte b) { return (b & 0xC0) == 0x80; }

// The character at `p`: the bytes it takes (a whole valid UTF-8 sequence,
// or the longest prefix of one that is valid so far, as a decoder that
// replaces errors would count one malformed character; at least one byte),
// and whether it is a whole valid sequence.
struct character_span {
    std::size_t length;
    bool valid;
};

character_span scan_character(const byte* p, const byte* end) {
    const byte lead = p[0];
    std::size_t expected = 0;
    byte low = 0x80;
    byte high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return {1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left < 2 || p[1] < low || p[1] > high) return {1, false};
    std::size_t length = 2;
    while (length < expected && length < left && is_continuation(p[length])) ++length;
    return {length, length == expected};
}

}  // namespace

std::vector<std::string> split_text_into_chunks(std::string_view text, std::size_t max_words) {
    if (max_words == 0) max_words = static_cast<std::size_t>(-1);  // no limit: one chunk
    std::vector<std::string> chunks;
    // The words joined by single spaces are written into `joined`; whenever a
    // word would be the first beyond `max_words`, the words so far are cut
    // off as a chunk.
    const auto joined = std::make_unique_for_overwrite<char[]>(text.size());
    join_state state{joined.get()};
    std::size_t chunk_begin = 0;
    const byte* p = reinterpret_cast<const byte*>(text.data());
    const byte* const end = p + text.size();
    while (true) {
        p = join_single_bytes(p, end, max_words, state);
        if (p == end) break;
        const std::size_t space = byte_classes[*p] == maybe_space ? non_ascii_space_length(p, end) : 0;
        if (space == 0 && state.after_space && state.words == max_words) {
            chunks.emplace_back(state.out + chunk_begin, state.kept - 1 - chunk_begin);
            chunk_begin = state.kept;
            state.words = 0;
        }
        if (space != 0) {
            state.out[state.kept] = ' ';
            state.kept += static_cast<std::size_t>(!state.after_space);
            state.after_space = true;
            p += space;
        } else {
            state.words += static_cast<std::size_t>(state.after_space);
            state.out[state.kept++] = static_cast<char>(*p);
            state.after_space = false;
            ++p;
        }
    }
    if (state.words != 0) {
        const std::size_t chunk_end = state.kept - static_cast<std::size_t>(state.after_space);
        chunks.emplace_back(state.out + chunk_begin, chunk_end - chunk_begin);
    }
    return chunks;
}

std::size_t count_words(std::string_view text) {
    const byte* p = reinterpret_cast<const byte*>(text.data());
    const byte* const end = p + text.size();
    std::size_t words = 0;
    bool after_space = true;
    while (p < end) {
        const std::uint8_t c = byte_classes[*p];
        if (c != maybe_space) {
            const bool space = c == space_byte;
            words += static_cast<std::size_t>(after_space && !space);
            after_space = space;
            ++p;
            continue;
        }
        const std::size_t n = non_ascii_space_length(p, end);
        if (n != 0) {
            after_space = true;
            p += n;
        } else {
            words += static_cast<std::size_t>(after_space);
            after_space = false;
            ++p;
        }
    }
    return words;
}

std::string clean_text(std::string_view text) {
    std::string cleaned(text.size(), '\0');
    char* out = cleaned.data();
    std::size_t kept = 0;
    for (const char ch : text) {
        out[kept] = ch;
        kept += printable_table[static_cast<byte>(ch)];
    }
    cleaned.resize(kept);
    return cleaned;
}

std::size_t count_code_points(std::string_view text) {
    const byte* p = reinterpret_cast<const byte*>(text.data());
    const byte* const end = p + text.size();
    std::size_t count = 0;
    while (p < end) {
        p += (*p < 0x80) ? 1 : scan_character(p, end).length;
        ++count;
    }
    return count;
}

std::size_t first_invalid_utf8(std::string_view text) {
    const byte* const begin = reinterpret_cast<const byte*>(text.data());
    const byte* const end = begin + text.size();
    for (const byte* p = begin; p < end;) {
        const character_span character = scan_character(p, end);
        if (!character.valid) return static_cast<std::size_t>(p - begin);
        p += character.length;
    }
    return std::string_view::npos;
}

}  // namespace velloquin
