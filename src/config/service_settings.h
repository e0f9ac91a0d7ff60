#pragma once
// The service settings of section [openai] in config.ini: the credentials
// every request carries, and the optional endpoint and model choices.

#include <string>

#include "config/config_error.h"
#include "config/ini_reader.h"

namespace velloquin {

// Where the key is kept: api_key in the file, or the system keyring.
enum class key_store { file, keyring };

// Chunk requests in flight at once when config.ini does not say.
inline constexpr int default_concurrent_requests = 4;

struct service_settings {
    std::string api_key;  // never printed or logged
    key_store key_place = key_store::file;
    std::string organization;  // empty: no organization header
    std::string base_url = "https://api.openai.com/v1";
    std::string chunk_model = "gpt-4o-mini";
    std::string final_model = "gpt-4o";
    int concurrent_requests = default_concurrent_requests;  // chunk requests in flight at once
    std::string config_path;                                // where these came from, for messages
};

// Takes section [openai] of `ini`; an absent api_key is an empty one (the key
// may be kept elsewhere, api_key_sources.h). Throws config_error when the
// section is missing or a key holds a bad value.
service_settings read_service_settings(const ini_document& ini, const std::string& config_path);

}  // namespace velloquin
