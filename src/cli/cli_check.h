#pragma once
// velloquin-cli --check and --list-models: what the service says about the
// setup, through its model list alone (no completion, nothing spent).

#include <ostream>
#include <string>

#include "service/chat_client.h"
#include "service/request_observer.h"

namespace velloquin {

// What velloquin-cli adds to an empty key's message: how to fix it.
inline constexpr const char* api_key_advice = ": put your key after \"api_key =\"";

// Checks the config at `config_path`, the key and both models with one
// request for the model list, and prints one line per item to `out`:
// "config: ok", "key: ok", "chunk_model: ok", "final_model: ok", or the
// reason in place of "ok" ("not checked" when an earlier item failed).
// Returns 0 when all pass, 2 for a config fault (an empty key included), 1
// when the key is refused, the service cannot be reached or a model is not
// on the list.
int check_setup(const std::string& config_path, const client_hooks& hooks, std::ostream& out,
                const request_observer& observer);

// Prints the ids of the service's models to `out`, one per line, sorted.
// Throws run_error.
void print_model_ids(const chat_client& client, std::ostream& out, const request_observer& observer);

}  // namespace velloquin
