/*
 * Reads the request ceiling through parse_max_requests, which holds the range rule and throws
 * nothing, while the reader turns its false into a config_error.
 */
#include "config/request_ceiling_settings.h"

#include <charconv>

namespace velloquin {

bool parse_max_requests(const std::string& text, std::size_t& value) {
    std::size_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the first character that is no digit, so "300x" parses as 300 and only
    // the `end` test refuses it. Blanks, signs and numbers too large for size_t fail as well.
    if (error != std::errc() || end != text.data() + text.size() || parsed < 1 || parsed > largest_max_requests) {
        return false;
    }
    value = parsed;
    return true;
}

request_ceiling_settings read_request_ceiling_settings(const ini_document& ini, const std::string& config_path) {
    request_ceiling_settings settings;
    const auto section = ini.find("openai");
    if (section == ini.end()) return settings;
    const auto found = section->second.find("max_requests");
    if (found == section->second.end() || found->second.empty()) return settings;
    if (!parse_max_requests(found->second, settings.max_requests)) {
        throw config_error("key max_requests in section [openai] of " + config_path +
                           " must be a whole number from 1 to " + std::to_string(largest_max_requests));
    }
    return settings;
}

}  // namespace velloquin
