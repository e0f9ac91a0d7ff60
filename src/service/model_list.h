#pragma once
// The service's list of models (GET {base_url}/models): asked for through
// the exchange of a chat client, read, and narrowed to what is worth
// offering in place of a model that does not exist.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "service/chat_failure.h"
#include "service/request_observer.h"
#include "service/service_exchange.h"

namespace velloquin {

// "<base_url without trailing slashes>/models"
std::string models_url(const std::string& base_url);

// The ids of the service's list {"object": "list", "data": [{"id": ...}, ...]}
// in the order given. Throws answer_error when the body is no such list; its
// message never holds `secrets` (the key, echoed by a proxy), nor part of one.
std::vector<std::string> parse_model_list(std::string_view body, const std::vector<std::string>& secrets);

// The service has no list of models: it answers GET /models with 404, 405
// or 501, as some compatible servers do. The line is that of any such answer.
struct no_model_list : run_error {
    using run_error::run_error;
};

// Asks for the list through `exchange`, as any request: the same retries,
// waits, time bounds and errors (service_exchange::send), "model list" naming
// it; no_model_list when there is none. A listing is no chat request:
// observer.sent does not hear of it.
std::vector<std::string> list_models(const service_exchange& exchange, const request_observer& observer = {},
                                     const std::atomic<bool>* cancelled = nullptr);

// At most `count` ids to offer in place of a missing model: chat models first
// (not those whose names mark them as embedding, audio, image, moderation or
// completion-only models), names without a date before dated snapshots, each
// group alphabetical.
std::vector<std::string> models_to_offer(std::vector<std::string> ids, std::size_t count = 12);

// "a, b, c, …": models_to_offer of `ids`, printable, with "…" when the list
// holds more; empty for an empty list.
std::string describe_offer(const std::vector<std::string>& ids);

// The error line of a chat request whose model does not exist, ending with
// the models the service offers (offered_models_line); empty when the list
// cannot be read or is empty, so that the caller's own line stands.
std::string line_with_offered_models(const service_exchange& exchange, const failure_context& context, long status,
                                     std::string_view body, const request_observer& observer,
                                     const std::atomic<bool>* cancelled);

}  // namespace velloquin
