#include "base/terminal_text.h"

#include <algorithm>

#include "base/utf8_decoding.h"

namespace velloquin {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_hex(std::string& to, char32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) to += hex_digits[(value >> shift) & 0xFu];
}

// `text` with every character that steers a terminal escaped; line feeds and
// tabs stay when `lines` says so.
std::string escaped(std::string_view text, bool lines) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const utf8_character character = decode_utf8(text);
        const char32_t c = character.code_point;
        if (c == invalid_utf8) {
            for (const char byte : text.substr(0, character.length)) {
                shown += "\\x";
                append_hex(shown, static_cast<unsigned char>(byte), 2);
            }
            text.remove_prefix(character.length);
            continue;
        }
        if (!steers_terminal(c) || (lines && (c == '\n' || c == '\t'))) {
            shown.append(text.substr(0, character.length));
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x80) {
            shown += "\\x";
            append_hex(shown, c, 2);
        } else {
            shown += "\\u";
            append_hex(shown, c, 4);
        }
        text.remove_prefix(character.length);
    }
    return shown;
}

// How many bytes at the end of `text` start a UTF-8 sequence that is not
// complete yet (0 when none).
std::size_t unfinished_tail(std::string_view text) {
    const std::size_t look = std::min<std::size_t>(text.size(), 3);
    for (std::size_t back = 1; back <= look; ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0u) == 0x80u) continue;  // a continuation byte: look further back
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

// A malformed sequence (invalid_utf8) counts as one cell.
std::size_t cells_of_character(char32_t c) {
    if (c < 0x300 || c == invalid_utf8) return 1;
    if ((c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0x20D0 && c <= 0x20FF)) {
        return 0;  // combining marks, zero-width spaces and joiners, variation selectors
    }
    // Technical symbols, miscellaneous symbols and dingbats, and the arrows
    // and symbols of U+2B00 count whole: some of them are wide emoji (U+231A,
    // U+26A1, U+2B50), and many others turn into one when a variation
    // selector follows (U+2600 U+FE0F), which a terminal may then draw wide.
    const bool symbol = (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF);
    const bool wide = (c >= 0x1100 && c <= 0x115F) || symbol || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                      (c >= 0x16FE0 && c <= 0x1B2FF) ||  // Tangut, Khitan, Nushu, the kana supplements
                      (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

std::size_t cells_of(std::string_view text) {
    std::size_t cells = 0;
    while (!text.empty()) {
        const utf8_character character = decode_utf8(text);
        cells += cells_of_character(character.code_point);
        text.remove_prefix(character.length);
    }
    return cells;
}

std::string fitted_to_cells(std::string_view text, std::size_t cells) {
    if (cells_of(text) <= cells) return std::string(text);
    if (cells == 0) return {};
    std::string fitted;
    std::size_t used = 0;
    while (!text.empty()) {
        const utf8_character character = decode_utf8(text);
        const std::size_t width = cells_of_character(character.code_point);
        if (used + width > cells - 1) break;  // one cell stays for the ellipsis
        fitted.append(text.substr(0, character.length));
        used += width;
        text.remove_prefix(character.length);
    }
    return fitted + "\xE2\x80\xA6";
}

bool steers_terminal(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string escaped_for_line(std::string_view text) { return escaped(text, false); }

std::string escaped_for_terminal(std::string_view text) { return escaped(text, true); }

std::string terminal_text_pieces::add(std::string_view piece) {
    held_.append(piece);
    const std::size_t keep = unfinished_tail(held_);
    std::string shown = escaped_for_terminal(std::string_view(held_).substr(0, held_.size() - keep));
    held_.erase(0, held_.size() - keep);
    return shown;
}

std::string terminal_text_pieces::finish() {
    std::string shown = escaped_for_terminal(held_);
    held_.clear();
    return shown;
}

}  // namespace velloquin
