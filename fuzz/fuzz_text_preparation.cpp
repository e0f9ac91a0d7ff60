// Words, chunks, cleaning and code points on arbitrary bytes, checked against
// a plain reference that tries the 29 whitespace encodings at every byte.
// The first byte picks the chunk size; the rest is the text. Text with
// characters of scripts written without spaces is checked for the order of
// its pieces and the chunk bound; cleaning against a per-character reference.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8_decoding.h"
#include "text/text_preparation.h"
#include "text/unicode_tables.h"
#include "text/unspaced_scripts.h"

namespace {

// The lead byte fixes the length of each encoding, so no entry is a prefix of another and the
// order of the table does not affect a match.
constexpr std::array<std::string_view, 29> whitespace = {
    "\x09",         "\x0A",         "\x0B",         "\x0C",         "\x0D",         "\x1C",
    "\x1D",         "\x1E",         "\x1F",         "\x20",         "\xC2\x85",     "\xC2\xA0",
    "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Gives the byte length of the whitespace at `pos`, or 0, so the caller uses one value as both
// test and step. Near the end substr comes back shorter and a truncated encoding does not match.
std::size_t whitespace_at(std::string_view text, std::size_t pos) {
    for (const std::string_view space : whitespace) {
        if (text.substr(pos, space.size()) == space) return space.size();
    }
    return 0;
}

std::vector<std::string> reference_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t space = whitespace_at(text, pos);
        if (space == 0) {
            word += text[pos++];
            continue;
        }
        // Leading, trailing and repeated whitespace adds no empty word; check_pieces_in_order
        // relies on that.
        if (!word.empty()) words.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is emptied before the next word is
        // built.
        word.clear();
        pos += space;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

void check(bool condition) {
    // Unlike assert, this still stops the process when NDEBUG is defined, and the fuzzer records
    // the input as a crash.
    if (!condition) __builtin_trap();
}

bool has_unspaced_character(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const velloquin::utf8_character character = velloquin::decode_utf8(p, end);
        if (character.code_point != velloquin::invalid_utf8 && velloquin::is_unspaced_script(character.code_point)) {
            return true;
        }
        p += character.length;
    }
    return false;
}

// Cleaning, one decoded character at a time.
std::string reference_clean(std::string_view text) {
    // Indexed by distance from U+FB00: U+FB03 gives entry 3, "ffi". U+FB05 and U+FB06 both become
    // "st".
    static constexpr std::array<std::string_view, 7> ligatures = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string cleaned;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const velloquin::utf8_character character = velloquin::decode_utf8(p, end);
        const char32_t cp = character.code_point;
        if (cp >= 0xFB00 && cp <= 0xFB06) {
            cleaned += ligatures[cp - 0xFB00];
        } else if (cp < 0x80 ? (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x20 && cp <= 0x7E)
                             : cp != velloquin::invalid_utf8 && !velloquin::is_dropped_by_cleaning(cp)) {
            // The original bytes are copied, not encoded again. In ASCII a carriage return (0x0D)
            // stays while 0x1B and 0x7F go; a malformed sequence is skipped by its whole length.
            cleaned.append(reinterpret_cast<const char*>(p), character.length);
        }
        p += character.length;
    }
    return cleaned;
}

// The chunks hold the words in order, a run cut only at a chunk's end, and
// no more than max_words pieces each.
void check_pieces_in_order(const std::vector<std::string>& chunks, const std::vector<std::string>& words,
                           std::size_t max_words) {
    // `word` and `offset` mark the next byte expected, and they carry over from one chunk to the
    // next so that a cut word can continue.
    std::size_t word = 0;
    std::size_t offset = 0;
    for (const std::string& chunk : chunks) {
        // Splitting a chunk again with a limit of one yields its pieces, so the function under
        // test also supplies the count held against max_words.
        const std::vector<std::string> pieces = velloquin::split_text_into_chunks(chunk, 1);
        check(!pieces.empty() && pieces.size() <= max_words);
        for (const std::string& piece : pieces) {
            // The index test must come first. `offset` stays below the word's size because it
            // returns to 0 when a word is complete, so compare cannot throw.
            check(word < words.size() && words[word].compare(offset, piece.size(), piece) == 0);
            offset += piece.size();
            if (offset == words[word].size()) {
                ++word;
                offset = 0;
            } else {
                // Addresses are compared because equal text may occur twice. If the last piece
                // ends at byte 6 of a 9-byte word, the next chunk must go on from byte 6.
                check(&piece == &pieces.back());
            }
        }
    }
    // Catches words missing at the end as well as a last word left half finished.
    check(word == words.size() && offset == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Never 0: a first byte of 11 gives 3, and 8 gives 1400. Limits of 1 to 7 let even short
    // inputs fill several chunks.
    const std::size_t max_words = data[0] % 8 == 0 ? 1400 : data[0] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> words = reference_words(text);
    check(velloquin::count_words(text) == words.size());

    const auto chunks = velloquin::split_text_into_chunks(text, max_words);
    if (has_unspaced_character(text)) {
        check_pieces_in_order(chunks, words, max_words);
    } else {
        std::size_t next = 0;
        // Rebuilds each chunk from the reference words: 7 words with a limit of 3 must come as 3,
        // 3 and 1, joined by single spaces.
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            std::string expected;
            const std::size_t last = std::min(next + max_words, words.size());
            for (std::size_t w = next; w < last; ++w) expected += (w == next ? "" : " ") + words[w];
            // An empty `expected` means the words ran out before the chunks did.
            check(!expected.empty());
            check(chunks[i] == expected);
            check(i + 1 == chunks.size() || last - next == max_words);
            next = last;
        }
        // The loop runs over the chunks returned, so only this notices when there are too few.
        check(next == words.size());
    }

    check(velloquin::clean_text(text) == reference_clean(text));

    const std::size_t code_points = velloquin::count_code_points(text);
    // UTF-8 takes one to four bytes per code point. Multiplying avoids the rounding of a division:
    // 5 bytes need at least 2 code points, since 1 * 4 < 5.
    check(code_points <= text.size() && code_points * 4 >= text.size());
    return 0;
}
