#include "service/setup_check.h"

#include <algorithm>

#include "base/run_error.h"
#include "base/text_helpers.h"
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

}  // namespace

setup_check check_service_setup(const service_settings& settings, const client_hooks& hooks,
                                const request_observer& observer, const std::atomic<bool>* cancelled) {
    setup_check result;
    const service_exchange exchange(settings, hooks);
    try {
        result.models = list_models(exchange, observer, cancelled);
    } catch (const run_cancelled&) {
        throw;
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
