#include "base/text_helpers.h"

#include <unistd.h>
#include <cerrno>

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

std::string url_host(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    const auto start = scheme_end + 3;
    const auto end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return std::string(close == std::string_view::npos ? authority : authority.substr(0, close + 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

utf8_character first_utf8_character(std::string_view text) {
    if (text.empty()) return {};
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    // Sequence length, payload bits of the lead byte, smallest value of that length.
    std::size_t length = 4;
    char32_t value = lead & 0x07u;
    char32_t smallest = 0x10000;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead < 0xF0 || lead > 0xF4) {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return {};
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, length};
}

std::string escaped_for_line(std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const utf8_character character = first_utf8_character(text);
        const char32_t c = character.code_point;
        if (character.length == 0) {
            const auto b = static_cast<unsigned char>(text.front());
            escaped.append("\\x").append(1, hex[b >> 4]).append(1, hex[b & 0xF]);
            text.remove_prefix(1);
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

int write_all(int fd, std::string_view bytes, const write_call& write_some) {
    while (!bytes.empty()) {
        const ssize_t written = write_some(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int write_all(int fd, std::string_view bytes) {
    return write_all(fd, bytes, [](int to, const char* data, std::size_t size) { return ::write(to, data, size); });
}

}  // namespace velloquin
