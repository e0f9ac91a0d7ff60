#pragma once
// velloquin-cli --check and --list-models: what the service says about the
// setup, through its model list alone (no completion, nothing spent).

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "config/api_key_sources.h"
#include "config/settings.h"
#include "service/chat_client.h"
#include "service/request_observer.h"

namespace velloquin {

// What velloquin-cli adds to an empty key's message: how to fix it.
inline constexpr const char* api_key_advice = ": put your key after \"api_key =\"";

// The line for a run without a key: take_api_key's reason, with the advice
// when the file is the place to put it.
std::string no_key_line(const settings& value, const std::string& reason);

// Checks the config (`read` reads it; ini_error and config_error are its
// faults), the key (from wherever `keys` find it) and both models with one
// request for the model list, and prints one line per item to `out`:
// "config: ok", "key: ok", "chunk_model: ok", "final_model: ok", or the
// reason in place of "ok" ("not checked" when an earlier item failed).
// Returns 0 when all pass, 2 for a config fault (no key included), 1 when the
// key is refused, the service cannot be reached or a model is not on the
// list.
int check_setup(const std::function<settings()>& read, const key_places& keys, const client_hooks& hooks,
                std::ostream& out, const request_observer& observer);

// Prints the ids of the service's models to `out`, one per line, sorted.
// Throws run_error.
void print_model_ids(const chat_client& client, std::ostream& out, const request_observer& observer);

}  // namespace velloquin
