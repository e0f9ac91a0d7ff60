#pragma once
// The API key in the system keyring (the Secret Service: GNOME Keyring,
// KWallet): stored under the attributes application = velloquin and
// base_url = the service's address, so that a key can also be stored from a
// script with
//   secret-tool store --label "VelloQuin API key" application velloquin base_url <URL>
// Every call blocks on D-Bus: the window calls them off its own thread.

#include <optional>
#include <stdexcept>
#include <string>

namespace velloquin {

// A keyring that could not be reached or refused the call. The message says
// why in the keyring's own words, never the key.
struct keyring_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether a Secret Service answers on the session bus here. `reason` says
// why not ("no D-Bus session", the service's own message) when it does not.
struct keyring_status {
    bool available = false;
    std::string reason;
};
keyring_status probe_keyring();

// The label a stored key carries in the keyring's own tools.
inline constexpr const char* keyring_label = "VelloQuin API key";

// The key stored for `base_url`, or nothing when none is stored. Throws
// keyring_error when the keyring cannot be asked.
std::optional<std::string> find_key_in_keyring(const std::string& base_url);

// Stores `key` for `base_url`, replacing an earlier one. Throws keyring_error.
void store_key_in_keyring(const std::string& base_url, const std::string& key);

// Removes the key stored for `base_url`, if any. Throws keyring_error.
void remove_key_from_keyring(const std::string& base_url);

}  // namespace velloquin
