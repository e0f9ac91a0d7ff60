/*
 * Decodes one character by letting the lead byte set the length and the range of the second byte,
 * then adding six bits per continuation byte. A malformed sequence still takes at least one byte,
 * so a caller that steps by the length moves on.
 */
#include "base/utf8_decoding.h"

namespace velloquin {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

utf8_character decode_utf8(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    if (lead < 0x80) return {lead, 1};
    std::size_t expected = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // allowed range of the second byte
    char32_t value = 0;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        value = lead & 0x0F;
        // E0 with a second byte below A0 would spell a value under 0x800 in three bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        // F4 90 would already pass 0x10FFFF.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {invalid_utf8, 1};
    }
    const std::size_t left = static_cast<std::size_t>(end - p);
    // A second byte out of range is not taken: it may start the next character.
    if (left < 2 || p[1] < low || p[1] > high) return {invalid_utf8, 1};
    value = (value << 6) | (p[1] & 0x3F);
    std::size_t length = 2;
    while (length < expected && length < left && is_continuation(p[length])) {
        // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (p[length] & 0x3F);
        ++length;
    }
    return {length == expected ? value : invalid_utf8, length};
}

utf8_character decode_utf8(std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    return decode_utf8(begin, begin + text.size());
}

}  // namespace velloquin
