/*
 * Decodes single characters of UTF-8 text at byte offsets, in either direction, and sorts code
 * points into classes such as letters, blanks and minus signs. Scans move by adding or subtracting
 * the returned length, and a length of 0 tells them the text has ended. The code point is 0 there
 * too, which belongs to none of the classes.
 */
#include "figures/figure_characters.h"

#include "base/utf8_decoding.h"

namespace velloquin {

text_character character_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return {};
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) return {byte, 1};
    // Four bytes are the longest UTF-8 sequence, so the decoder needs no more of the text.
    const utf8_character c = decode_utf8(text.substr(pos, 4));
    if (c.code_point == invalid_utf8) return {0xFFFD, c.length};
    return {c.code_point, c.length};
}

text_character character_before(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos > text.size()) return {};
    if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return {static_cast<unsigned char>(text[pos - 1]), 1};
    // Steps back over continuation bytes (10xxxxxx) to a possible lead byte, at most four bytes
    // before pos, then decodes forward from there.
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const text_character c = character_at(text, start);
    // The decoded character must end exactly at pos. With a stray continuation byte after "a",
    // start lands on the "a", whose length 1 falls short of pos, so the last byte alone is
    // reported as U+FFFD.
    if (start + c.length == pos) return c;
    return {0xFFFD, 1};
}

bool is_letter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;  // ª µ º
    if (c <= 0x24F) return c != 0xD7 && c != 0xF7;             // Latin letters, not × ÷
    if (c < 0x370) return false;                               // IPA and spacing marks
    if (c >= 0x2000 && c <= 0x2BFF) return false;              // punctuation, symbols, arrows, math
    if (c >= 0x3000 && c <= 0x303F) return false;              // CJK punctuation
    if (c >= 0xFE30 && c <= 0xFE6F) return false;              // compatibility forms, small punctuation
    if (c >= 0xFF00 && c <= 0xFF20) return false;              // fullwidth punctuation and digits
    // Whatever the ranges above leave out counts as a letter, Greek, Cyrillic and CJK included.
    return c != 0xFFFD;
}

bool is_word_character(char32_t c) { return is_letter(c) || is_digit(c) || c == '_'; }

bool is_group_space(char32_t c) { return c == 0x00A0 || c == 0x2009 || c == 0x202F || c == 0x2007; }

bool is_blank(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || is_group_space(c) || (c >= 0x2000 && c <= 0x200A) || c == 0x205F ||
           c == 0x3000;
}

bool is_minus(char32_t c) { return c == '-' || c == 0x2212 || c == 0x2013 || c == 0x2010 || c == 0x2011; }

int superscript_digit(char32_t c) {
    switch (c) {
        case 0x2070: return 0;
        case 0x00B9: return 1;
        case 0x00B2: return 2;
        case 0x00B3: return 3;
        // The digits 1 to 3 sit in Latin-1, so only 4 to 9 follow from the offset: 0x2075 gives 5.
        default: return c >= 0x2074 && c <= 0x2079 ? static_cast<int>(c - 0x2070) : -1;
    }
}

std::size_t after_blanks(std::string_view text, std::size_t pos, int most) {
    for (int taken = 0; taken < most; ++taken) {
        const text_character c = character_at(text, pos);
        if (c.length == 0 || !is_blank(c.code_point)) break;
        pos += c.length;
    }
    return pos;
}

std::size_t digit_run(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - pos;
}

bool word_at(std::string_view text, std::size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = text[pos + i];
        // Only the text is lowered, so word has to be given in lower case.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    // A digit may follow but a letter may not: "to15" holds "to", "total" does not.
    return !is_letter(character_at(text, pos + word.size()).code_point);
}

}  // namespace velloquin
