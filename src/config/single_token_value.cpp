/*
 * Rejects configuration values that are not one printable word. A value is decoded character by
 * character up to its first fault, and the phrase for that fault is joined to the key's location
 * in the config_error that is thrown.
 */
#include "config/single_token_value.h"

#include <string_view>

#include "base/terminal_text.h"
#include "base/utf8_decoding.h"
#include "config/config_error.h"

namespace velloquin {

namespace {

bool is_whitespace(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string single_token_fault(const std::string& value) {
    std::string_view rest = value;
    while (!rest.empty()) {
        const utf8_character character = decode_utf8(rest);
        if (character.code_point == invalid_utf8) return "holds bytes that are not UTF-8";
        // is_whitespace lists no tab or line feed, so rejecting those rests on this test.
        if (steers_terminal(character.code_point)) return "holds a control character";
        if (is_whitespace(character.code_point)) return "holds whitespace";
        rest.remove_prefix(character.length);
    }
    return {};
}

std::string key_location(const ini_section& section, const std::string& key, const std::string& config_path) {
    const std::size_t line = section.line_of(key);
    return "key " + key + (line == 0 ? " in " : " on line " + std::to_string(line) + " of ") + config_path;
}

void check_single_token(const ini_section& section, const std::string& key, const std::string& config_path) {
    const auto found = section.find(key);
    // An absent key passes, and so does an empty value, for which the loop in single_token_fault
    // never runs.
    if (found == section.end()) return;
    if (const std::string fault = single_token_fault(found->second); !fault.empty()) {
        throw config_error(key_location(section, key, config_path) + " " + fault +
                           "; it must be one word of printable characters");
    }
}

}  // namespace velloquin
