/*
 * Fills in the API key of the settings it is given, stopping at the first source with a key that
 * is not blank. The reason for a failure grows as sources are tried, and is returned when the last
 * one has none either.
 */
#include "config/api_key_sources.h"

#include <cstdlib>
#include <exception>

#include "base/text_helpers.h"
#include "keyring/system_keyring.h"

namespace velloquin {

namespace {

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

key_places system_key_places() {
    return {[](const std::string& base_url) { return find_key_in_keyring(base_url); },
            [](const char* name) -> const char* { return std::getenv(name); }};
}

std::optional<std::string> take_api_key(settings& value, const key_places& places) {
    // A reference, so the key found below lands in the caller's settings.
    service_settings& service = value.service;
    if (!blank(service.api_key)) return std::nullopt;
    std::string why = no_config_file(value.config_path) ? "there is no config file " + in_quotes(value.config_path) +
                                                              " and " + key_variable + " is not set"
                                                        : "api_key is empty in " + in_quotes(value.config_path);
    if (service.key_place == key_store::keyring) {
        try {
            // An unset keyring function counts as a keyring without a key.
            if (const std::optional<std::string> kept =
                    places.keyring ? places.keyring(service.base_url) : std::nullopt;
                kept && !blank(*kept)) {
                service.api_key = *kept;
                return std::nullopt;
            }
            why += " and the system keyring holds no key for " + service.base_url;
        } catch (const std::exception& e) {
            // A keyring that cannot be asked does not end the search: its message joins the reason
            // and the environment is still tried.
            why += " and " + std::string(e.what());
        }
    }
    const char* variable = places.environment ? places.environment(key_variable) : nullptr;
    if (variable != nullptr && !blank(variable)) {
        service.api_key = variable;
        return std::nullopt;
    }
    return why;
}

}  // namespace velloquin
