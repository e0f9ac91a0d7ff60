#include "base/text_helpers.h"

#include "base/utf8_decoding.h"

namespace velloquin {

std::string lower_case(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string in_quotes(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text.append(1, '"').append(name).append(1, '"');
    return text;
}

std::string seconds_text(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    if (ms > 0 && ms < 1000) return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (auto fraction = ms % 1000; fraction != 0) {
        std::string digits = std::to_string(fraction < 0 ? -fraction : fraction);
        digits.insert(0, 3 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " s";
}

std::string escaped_for_line(std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const utf8_character character = decode_utf8(text);
        const char32_t c = character.code_point;
        if (c == invalid_utf8) {
            for (const char byte : text.substr(0, character.length)) {
                const auto b = static_cast<unsigned char>(byte);
                escaped.append("\\x").append(1, hex[b >> 4]).append(1, hex[b & 0xF]);
            }
            text.remove_prefix(character.length);
            continue;
        }
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escaped.append("\\x").append(1, hex[c >> 4]).append(1, hex[c & 0xF]);
        } else if (c >= 0x80 && c <= 0x9F) {
            escaped.append("\\u00").append(1, hex[c >> 4]).append(1, hex[c & 0xF]);
        } else {
            escaped.append(text.substr(0, character.length));
        }
        text.remove_prefix(character.length);
    }
    return escaped;
}

}  // namespace velloquin
