#include "service/setup_check.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "service/chat_answer.h"
#include "service/model_list.h"

namespace velloquin {

namespace {

// "ok" when `model` is on the list, otherwise why not and what it offers.
std::string model_result(const std::string& model, const std::vector<std::string>& ids) {
    if (std::find(ids.begin(), ids.end(), model) != ids.end()) return "ok";
    const std::string offer = describe_offer(ids);
    return in_quotes(model) + " is not on the service's model list" +
           (offer.empty() ? std::string(", which is empty") : "; it offers: " + offer);
}

// A chat request with no messages: the service checks the key before it
// reads the body, and then refuses the body before generating anything.
std::string key_probe_body(const std::string& model) {
    return nlohmann::json{{"model", model}, {"messages", nlohmann::json::array()}}.dump();
}

// Whether an answer to the key probe shows the key taken: the request itself
// refused as a request (400, 422, in JSON, as the service's errors are), or
// answered.
bool key_taken(long status) { return status == 400 || status == 422 || (status >= 200 && status < 300); }

// "ok" when the service takes the key, otherwise the line of its answer.
std::string probe_key(const service_exchange& exchange, const request_observer& observer,
                      const std::atomic<bool>* cancelled) {
    exchange_request request{"key check", std::string(chat_completions_path)};
    request.body = key_probe_body(exchange.settings().chunk_model);
    request.read_as_answer = key_taken;
    try {
        const http_reply reply = exchange.send(request, observer, cancelled);
        if (nlohmann::json::accept(reply.body)) return "ok";
        const failure_context context{request.operation, exchange.settings().chunk_model,
                                      service_url(exchange.settings().base_url, request.path)};
        return exchange.redacted(
            answer_failure_line(context, reply.status, not_json_problem(reply.body, exchange.secrets())));
    } catch (const run_cancelled&) {
        throw;
    } catch (const run_error& e) {
        return e.what();
    }
}

}  // namespace

setup_check check_service_setup(const service_settings& settings, const client_hooks& hooks,
                                const request_observer& observer, const std::atomic<bool>* cancelled) {
    setup_check result;
    const service_exchange exchange(settings, hooks);
    try {
        result.models = list_models(exchange, observer, cancelled);
    } catch (const run_cancelled&) {
        throw;
    } catch (const no_model_list&) {
        result.models_listed = false;
        result.key = probe_key(exchange, observer, cancelled);
        return result;
    } catch (const run_error& e) {
        result.key = e.what();
        return result;
    }
    result.key = "ok";
    result.chunk_model = model_result(settings.chunk_model, result.models);
    result.final_model = model_result(settings.final_model, result.models);
    return result;
}

}  // namespace velloquin
