#pragma once
// The settings dialog's work that waits on something (the keyring on D-Bus,
// the service, the disk): each a plain function the dialog runs on a worker
// thread, touching nothing of the window.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_edit.h"
#include "service/service_exchange.h"
#include "service/setup_check.h"

namespace velloquin {

// Whether the system keyring can keep the key, why not, and the key it
// keeps for base_url (when asked for and there is one).
struct keyring_look {
    bool available = false;
    std::string reason;              // why not, in the keyring's own words
    std::optional<std::string> key;  // never shown but in the key field
};
keyring_look look_at_keyring(const std::string& base_url, bool with_key);

// "Check" on the values of the form: the key and both models through the
// service's model list, as velloquin-cli --check does. `value` holds the key
// to try (none: the key item says so and nothing is asked).
setup_check check_settings(const settings& value, const client_hooks& hooks, const std::atomic<bool>* cancelled);

// What "Save" does: the key into the system keyring for value's base_url
// (when `keyring_key` is given; then `changes` leave api_key empty), then the
// changes into the user's config file of `files` (made, with its folder,
// when there is none) as a minimal edit over the system's defaults. Returns the one-line reason of a failure, or
// nothing; the file is untouched when the keyring fails.
std::optional<std::string> save_settings(const config_files& files, const std::vector<setting_change>& changes,
                                         const std::optional<std::string>& keyring_key, const std::string& base_url);

}  // namespace velloquin
