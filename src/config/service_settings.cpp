/*
 * Builds the service settings from section [openai], which must be present, and throws
 * config_error at the first value that breaks a rule. The single-token keys and the API key's
 * length are checked before anything is copied. Optional keys then replace the defaults, and
 * base_url is checked in its final form. Whether a key may be absent is decided in
 * read_service_settings; the parse helpers expect text that is not empty.
 */
#include "config/service_settings.h"

#include <algorithm>
#include <charconv>

#include "base/loopback_address.h"
#include "base/text_helpers.h"
#include "base/url_host.h"
#include "config/single_token_value.h"

namespace velloquin {

namespace {

constexpr const char* section_name = "openai";

// Points into `section`, and keeps an absent key (nullptr) apart from one given with an empty
// value.
const std::string* find_key(const ini_section& section, const std::string& key) {
    const auto found = section.find(key);
    return found == section.end() ? nullptr : &found->second;
}

// An optional key: an absent or empty value keeps the default.
void take_optional(const ini_section& section, const std::string& key, std::string& target) {
    if (const std::string* value = find_key(section, key); value && !value->empty()) target = *value;
}

// Keys sent in headers or in the request line.
constexpr const char* single_token_keys[] = {"api_key", "organization", "base_url", "chunk_model", "final_model"};

// Counted in characters rather than bytes; see the count in read_service_settings.
constexpr std::size_t longest_api_key = 1024;

// A host written as an address of this machine, or "localhost". A name that
// merely begins with "127." may resolve anywhere.
bool is_loopback_host(const std::string& host) { return lower_case(host) == "localhost" || is_loopback_address(host); }

// The part between "://" and the path: [user[:password]@]host[:port].
std::string_view url_authority(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return {};
    const std::string_view rest = url.substr(start + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// base_url must be http(s); plain http only to this machine, so that the API
// key never crosses a network unencrypted. The request path is appended to
// it, so it holds no query or fragment; credentials belong in api_key, where
// they are never shown.
void check_base_url(const std::string& url, const std::string& where) {
    const bool https = url.rfind("https://", 0) == 0;
    const bool http = url.rfind("http://", 0) == 0;
    if (!https && !http) {
        throw config_error("key base_url in " + where +
                           " must start with https:// (or http:// for a server on this machine)");
    }
    if (url_authority(url).find('@') != std::string_view::npos) {
        throw config_error("key base_url in " + where +
                           " holds a user name or password, which would show in messages; credentials go in api_key");
    }
    if (url.find('?') != std::string::npos || url.find('#') != std::string::npos) {
        throw config_error("key base_url in " + where +
                           " holds a query ('?') or fragment ('#'), which would break the request path "
                           "appended to it (/chat/completions)");
    }
    if (url_host(url).empty()) throw config_error("key base_url in " + where + " has no host name");
    if (http && !is_loopback_host(url_host(url))) {
        throw config_error("key base_url in " + where +
                           " uses http:// for another machine, which would send the API key unencrypted; use https://");
    }
}

key_store parse_key_store(const std::string& text, const std::string& where) {
    const std::string place = lower_case(text);
    if (place == "file") return key_store::file;
    if (place == "keyring") return key_store::keyring;
    throw config_error("key key_store in " + where + " must be file or keyring");
}

int parse_concurrency(const std::string& text, const std::string& where) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The `end` test refuses text with anything after the digits, such as "4x" or "4.5", which
    // from_chars would otherwise accept as 4. A number too large for int comes back as an error
    // and gets the same message.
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
    static const std::string no_key;
    const std::string* api_key = find_key(section->second, "api_key");
    // An absent api_key is no error here: it is handled like an empty one, so the count and the
    // copy below need no null case.
    if (api_key == nullptr) api_key = &no_key;

    for (const char* key : single_token_keys) check_single_token(section->second, key, config_path);
    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. For "é"
    // (C3 A9), C3 masks to C0 and counts, A9 masks to 80 and does not, which makes one character.
    const auto characters = std::count_if(api_key->begin(), api_key->end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (static_cast<std::size_t>(characters) > longest_api_key) {
        throw config_error(key_location(section->second, "api_key", config_path) + " is longer than " +
                           std::to_string(longest_api_key) + " characters");
    }

    service_settings settings;
    settings.config_path = config_path;
    settings.api_key = *api_key;
    take_optional(section->second, "organization", settings.organization);
    take_optional(section->second, "base_url", settings.base_url);
    take_optional(section->second, "chunk_model", settings.chunk_model);
    take_optional(section->second, "final_model", settings.final_model);
    // Has to follow take_optional, so that the address judged is the one that will be used, be it
    // configured or the default.
    check_base_url(settings.base_url, where);
    if (const std::string* place = find_key(section->second, "key_store"); place && !place->empty()) {
        settings.key_place = parse_key_store(*place, where);
    }
    // An empty value keeps the default, as for key_store above; without this test
    // parse_concurrency would throw on it.
    if (const std::string* n = find_key(section->second, "concurrent_requests"); n && !n->empty()) {
        settings.concurrent_requests = parse_concurrency(*n, where);
    }
    return settings;
}

}  // namespace velloquin
