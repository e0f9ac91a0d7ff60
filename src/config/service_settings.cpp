#include "service_settings.h"

#include <charconv>

#include "text_helpers.h"

namespace velloquin {

namespace {

constexpr const char* section_name = "openai";

const std::string* find_key(const ini_section& section, const std::string& key) {
    const auto found = section.find(key);
    return found == section.end() ? nullptr : &found->second;
}

// An optional key: an absent or empty value keeps the default.
void take_optional(const ini_section& section, const std::string& key, std::string& target) {
    if (const std::string* value = find_key(section, key); value && !value->empty()) target = *value;
}

bool is_loopback_host(const std::string& host) {
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// base_url must be http(s); plain http only to this machine, so that the API
// key never crosses a network unencrypted.
void check_base_url(const std::string& url, const std::string& where) {
    const bool https = url.rfind("https://", 0) == 0;
    const bool http = url.rfind("http://", 0) == 0;
    if (!https && !http) {
        throw config_error("key base_url in " + where + " must start with https:// (or http:// for a server on this machine)");
    }
    if (url_host(url).empty()) throw config_error("key base_url in " + where + " has no host name");
    if (http && !is_loopback_host(url_host(url))) {
        throw config_error("key base_url in " + where +
                           " uses http:// for another machine, which would send the API key unencrypted; use https://");
    }
}

int parse_concurrency(const std::string& text, const std::string& where) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 16) {
        throw config_error("key concurrent_requests in " + where + " must be a whole number from 1 to 16");
    }
    return value;
}

}  // namespace

service_settings read_service_settings(const ini_document& ini, const std::string& config_path) {
    const auto section = ini.find(section_name);
    if (section == ini.end()) {
        throw config_error("section [openai] is missing from " + config_path);
    }
    const std::string where = "section [openai] of " + config_path;
    const std::string* api_key = find_key(section->second, "api_key");
    if (api_key == nullptr) throw config_error("key api_key is missing from " + where);

    service_settings settings;
    settings.config_path = config_path;
    settings.api_key = *api_key;
    take_optional(section->second, "organization", settings.organization);
    take_optional(section->second, "base_url", settings.base_url);
    take_optional(section->second, "chunk_model", settings.chunk_model);
    take_optional(section->second, "final_model", settings.final_model);
    check_base_url(settings.base_url, where);
    if (const std::string* n = find_key(section->second, "concurrent_requests"); n && !n->empty()) {
        settings.concurrent_requests = parse_concurrency(*n, where);
    }
    return settings;
}

}  // namespace velloquin
