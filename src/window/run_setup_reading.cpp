/*
 * Builds one run's setup from the settings, the API key and the journal, in that order, so a
 * missing key throws before a journal is opened.
 */
#include "window/run_setup_reading.h"

#include <memory>
#include <optional>

#include "base/run_error.h"
#include "config/journal_settings.h"
#include "config/settings.h"
#include "journal/journal.h"
#include "summarize/prompt_set.h"
#include "summarize/run_settings.h"

namespace velloquin {

run_setup read_run_setup(const std::string& config_path, const key_places& keys, const std::string& defaults_path) {
    settings value = read_settings_if_any(config_path, defaults_path);
    // A returned string is the reason for the failure, not the key.
    if (const std::optional<std::string> none = take_api_key(value, keys)) throw run_error(*none);
    run_setup setup{value.service, run_options_for(value, built_in_prompts()), value.essay, nullptr};
    const std::string journal_path =
        chosen_journal_path(value.journaling, default_journal_path(current_journal_facts()));
    if (!journal_path.empty()) {
        auto kept = std::make_shared<journal>(journal_path);
        // options.store is a bare pointer; setup.store shares ownership and keeps the journal
        // alive for it. get() comes before the move, which empties kept.
        setup.options.store = kept.get();
        setup.store = std::move(kept);
    }
    return setup;
}

}  // namespace velloquin
