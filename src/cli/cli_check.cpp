#include "cli/cli_check.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "base/text_helpers.h"
#include "config/api_key_check.h"
#include "config/settings.h"
#include "service/chat_answer.h"
#include "service/model_list.h"

namespace velloquin {

namespace {

constexpr const char* not_checked = "not checked";

// `result` may hold the service's words: shown escaped, as one line.
void print_item(std::ostream& out, const char* item, const std::string& result) {
    out << item << ": " << escaped_for_line(result) << '\n';
}

// The model items after an earlier item failed.
void models_not_checked(std::ostream& out) {
    print_item(out, "chunk_model", not_checked);
    print_item(out, "final_model", not_checked);
}

// Whether `model` is on the list; prints its item either way.
bool check_model(std::ostream& out, const char* item, const std::string& model, const std::vector<std::string>& ids) {
    if (std::find(ids.begin(), ids.end(), model) != ids.end()) {
        print_item(out, item, "ok");
        return true;
    }
    const std::string offer = describe_offer(ids);
    print_item(out, item,
               in_quotes(model) + " is not on the service's model list" +
                   (offer.empty() ? std::string(", which is empty") : "; it offers: " + offer));
    return false;
}

}  // namespace

int check_setup(const std::string& config_path, const client_hooks& hooks, std::ostream& out,
                const request_observer& observer) {
    service_settings service;
    try {
        service = read_settings(config_path, settings_part::service).service;
    } catch (const std::exception& e) {  // ini_error, config_error
        print_item(out, "config", e.what());
        print_item(out, "key", not_checked);
        models_not_checked(out);
        return 2;
    }
    print_item(out, "config", "ok");
    if (const auto missing = missing_api_key(service)) {
        print_item(out, "key", *missing + api_key_advice);
        models_not_checked(out);
        return 2;
    }

    const chat_client client(service, hooks);
    std::vector<std::string> ids;
    try {
        ids = list_models(client.exchange(), observer);
    } catch (const run_error& e) {
        print_item(out, "key", e.what());
        models_not_checked(out);
        return 1;
    }
    print_item(out, "key", "ok");
    const bool chunk_ok = check_model(out, "chunk_model", service.chunk_model, ids);
    const bool final_ok = check_model(out, "final_model", service.final_model, ids);
    return chunk_ok && final_ok ? 0 : 1;
}

void print_model_ids(const chat_client& client, std::ostream& out, const request_observer& observer) {
    std::vector<std::string> ids = list_models(client.exchange(), observer);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::string& id : ids) out << body_excerpt(id, 200) << '\n';  // escaped for a terminal
    out << std::flush;
}

}  // namespace velloquin
