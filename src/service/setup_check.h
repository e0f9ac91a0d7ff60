#pragma once
// What the service says about a key and the two models, through its model
// list (no completion, nothing spent): velloquin-cli --check and the
// settings' "Check" both ask this. A service without a model list is asked
// about the key alone, with a chat request it must refuse before anything is
// generated.

#include <atomic>
#include <string>
#include <vector>

#include "config/service_settings.h"
#include "service/request_observer.h"
#include "service/service_exchange.h"

namespace velloquin {

// An item that was not checked because an earlier one failed.
inline constexpr const char* item_not_checked = "not checked";
// The models of a service without a model list.
inline constexpr const char* models_not_listed = "the service does not list its models; not checked";

struct setup_check {
    // "ok", or why not in one line: the key refused, the service out of
    // reach, a model that is not on the list (and what the list offers).
    std::string key;
    std::string chunk_model = item_not_checked;
    std::string final_model = item_not_checked;
    std::vector<std::string> models;  // the ids the service lists, as listed; none when the key failed
    bool models_listed = true;        // false: the service has no model list, the models stay unchecked

    bool key_ok() const { return key == "ok"; }
    bool passed() const { return key_ok() && (!models_listed || (chunk_model == "ok" && final_model == "ok")); }
};

// Asks for the model list with `settings` (which hold a key) and sees both
// models on it; without a list, checks the key alone. Throws run_cancelled
// once `cancelled` turns true.
setup_check check_service_setup(const service_settings& settings, const client_hooks& hooks,
                                const request_observer& observer, const std::atomic<bool>* cancelled = nullptr);

}  // namespace velloquin
