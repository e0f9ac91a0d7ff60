/*
 * Does the settings dialog's work on keyring, service and config file as free functions that share
 * no state. Errors from reading a key or from saving come back as text in the result, so the
 * caller can show them.
 */
#include "window/settings_tasks.h"

#include <exception>

#include "keyring/system_keyring.h"

namespace velloquin {

keyring_look look_at_keyring(const std::string& base_url, bool with_key) {
    keyring_look look;
    const keyring_status status = probe_keyring();
    look.available = status.available;
    look.reason = status.reason;
    // With no keyring or no key asked for, `key` stays unset and the keyring is not searched.
    if (!look.available || !with_key) return look;
    try {
        look.key = find_key_in_keyring(base_url);
    } catch (const keyring_error& e) {
        // `available` stays true here: available with a reason and no key means the lookup itself
        // failed.
        look.reason = e.what();
    }
    return look;
}

setup_check check_settings(const settings& value, const client_hooks& hooks, const std::atomic<bool>* cancelled) {
    if (value.service.api_key.empty()) {
        setup_check none;
        none.key = "no key to check: enter one above";
        return none;
    }
    return check_service_setup(value.service, hooks, {}, cancelled);
}

std::optional<std::string> save_settings(const config_files& files, const std::vector<setting_change>& changes,
                                         const std::optional<std::string>& keyring_key, const std::string& base_url) {
    try {
        // The keyring goes first because its error skips the file write; the other order could
        // empty api_key in the file with the key stored nowhere.
        if (keyring_key) store_key_in_keyring(base_url, *keyring_key);
        save_setting_changes(files.path, changes, files.defaults_path);
    } catch (const std::exception& e) {  // keyring_error, config_error, ini_error, run_error
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace velloquin
