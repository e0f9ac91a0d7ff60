#pragma once
// What the service says about a key and the two models, through its model
// list alone (no completion, nothing spent): velloquin-cli --check and the
// settings' "Check" both ask this.

#include <atomic>
#include <string>
#include <vector>

#include "config/service_settings.h"
#include "service/request_observer.h"
#include "service/service_exchange.h"

namespace velloquin {

// An item that was not checked because an earlier one failed.
inline constexpr const char* item_not_checked = "not checked";

struct setup_check {
    // "ok", or why not in one line: the key refused, the service out of
    // reach, a model that is not on the list (and what the list offers).
    std::string key;
    std::string chunk_model = item_not_checked;
    std::string final_model = item_not_checked;
    std::vector<std::string> models;  // the ids the service lists, as listed; none when the key failed

    bool key_ok() const { return key == "ok"; }
    bool passed() const { return key_ok() && chunk_model == "ok" && final_model == "ok"; }
};

// Asks for the model list with `settings` (which hold a key) and sees both
// models on it. Throws run_cancelled once `cancelled` turns true.
setup_check check_service_setup(const service_settings& settings, const client_hooks& hooks,
                                const request_observer& observer, const std::atomic<bool>* cancelled = nullptr);

}  // namespace velloquin
