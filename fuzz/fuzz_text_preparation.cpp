// Words, chunks, cleaning and code points on arbitrary bytes, checked against
// a plain reference that tries the 29 whitespace encodings at every byte.
// The first byte picks the chunk size; the rest is the text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_preparation.h"

namespace {

constexpr std::array<std::string_view, 29> whitespace = {
    "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x1C", "\x1D", "\x1E", "\x1F", "\x20",
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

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
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
        pos += space;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t max_words = data[0] % 8 == 0 ? 1400 : data[0] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> words = reference_words(text);
    check(velloquin::count_words(text) == words.size());

    const auto chunks = velloquin::split_text_into_chunks(text, max_words);
    std::size_t next = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::string expected;
        const std::size_t last = std::min(next + max_words, words.size());
        for (std::size_t w = next; w < last; ++w) expected += (w == next ? "" : " ") + words[w];
        check(!expected.empty());
        check(chunks[i] == expected);
        check(i + 1 == chunks.size() || last - next == max_words);
        next = last;
    }
    check(next == words.size());

    std::string printable;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= 0x09 && byte <= 0x0D) || (byte >= 0x20 && byte <= 0x7E)) printable += ch;
    }
    check(velloquin::clean_text(text) == printable);

    const std::size_t code_points = velloquin::count_code_points(text);
    check(code_points <= text.size() && code_points * 4 >= text.size());
    return 0;
}
