/*
 * Answers the two questions put to the service about its setup. check_setup goes from config to
 * key to models, each step needing the one before, so the first failure ends the run with the
 * later items still printed as not checked. print_model_ids fetches the list alone and leaves
 * errors to its caller. Results go to the stream passed in, escaped because they may carry the
 * service's words.
 */
#include "cli/cli_check.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "base/text_helpers.h"
#include "config/settings.h"
#include "service/chat_answer.h"
#include "service/model_list.h"
#include "service/setup_check.h"

namespace velloquin {

namespace {

// `result` may hold the service's words: shown escaped, as one line.
void print_item(std::ostream& out, const char* item, const std::string& result) {
    out << item << ": " << escaped_for_line(result) << '\n';
}

// The model items after an earlier item failed.
void models_not_checked(std::ostream& out) {
    print_item(out, "chunk_model", item_not_checked);
    print_item(out, "final_model", item_not_checked);
}

}  // namespace

// The advice is added only when keys are kept in the file and a config file exists to edit;
// otherwise the reason stands alone.
std::string no_key_line(const settings& value, const std::string& reason) {
    const bool file_is_the_place = value.service.key_place == key_store::file && !no_config_file(value.config_path);
    return file_is_the_place ? reason + api_key_advice : reason;
}

int check_setup(const std::function<settings()>& read, const key_places& keys, const client_hooks& hooks,
                std::ostream& out, const request_observer& observer) {
    settings value;
    try {
        value = read();
    } catch (const std::exception& e) {  // ini_error, config_error
        print_item(out, "config", e.what());
        print_item(out, "key", item_not_checked);
        models_not_checked(out);
        return 2;
    }
    print_item(out, "config", "ok");
    // A returned string is the reason no key was found; without a key no request is made.
    if (const std::optional<std::string> none = take_api_key(value, keys)) {
        print_item(out, "key", no_key_line(value, *none));
        models_not_checked(out);
        return 2;
    }
    const service_settings& service = value.service;

    const setup_check checked = check_service_setup(service, hooks, observer);
    print_item(out, "key", checked.key);
    if (checked.models_listed) {
        print_item(out, "chunk_model", checked.chunk_model);
        print_item(out, "final_model", checked.final_model);
    } else {
        // Without a list neither model can be judged, so one line replaces the two model lines.
        print_item(out, "models", models_not_listed);
    }
    return checked.passed() ? 0 : 1;
}

void print_model_ids(const chat_client& client, std::ostream& out, const request_observer& observer) {
    std::vector<std::string> ids = list_models(client.exchange(), observer);
    std::sort(ids.begin(), ids.end());
    // unique drops only neighbouring repeats, so the sort has to come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::string& id : ids) out << body_excerpt(id, 200) << '\n';  // escaped for a terminal
    out << std::flush;
}

}  // namespace velloquin
