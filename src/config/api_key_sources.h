#pragma once
// Where the API key comes from, in order: api_key in config.ini, then the
// system keyring (when key_store = keyring), then the environment variable
// OPENAI_API_KEY. Both programs take it the same way.

#include <functional>
#include <optional>
#include <string>

#include "config/settings.h"

namespace velloquin {

// The places other than the file, as seams for tests.
struct key_places {
    // The key kept in the system keyring for a base URL, or nothing; throws
    // (keyring_error) when the keyring cannot be asked.
    std::function<std::optional<std::string>(const std::string& base_url)> keyring;
    // An environment variable, or null when it is not set (like getenv).
    std::function<const char*(const char* name)> environment;
};

// The keyring of the Secret Service and the process's environment.
key_places system_key_places();

inline constexpr const char* key_variable = "OPENAI_API_KEY";

// `value` with service.api_key taken from the first place that holds a key:
// the file's own api_key (when not blank), the keyring for service.base_url
// when key_store = keyring, then OPENAI_API_KEY. When none does, api_key
// stays empty and the returned line says why: `api_key is empty in "<path>"`,
// with what the keyring said when it was asked; never a key.
std::optional<std::string> take_api_key(settings& value, const key_places& places);

}  // namespace velloquin
