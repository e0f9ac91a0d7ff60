/*
 * Turns two keys of section [openai] into journal settings and works out which file they lead to.
 * Reading the keys, gathering the process's facts and applying the place rule are separate steps:
 * the facts feed default_journal_path, whose result goes with the settings into
 * chosen_journal_path. There `off` wins over both paths, and an empty result means there is no
 * file to use.
 */
#include "config/journal_settings.h"

#include <cstdlib>
#include <filesystem>

#include "base/text_helpers.h"
#include "config/service_settings.h"
#include "config/switch_setting.h"

namespace velloquin {

namespace {

// The result points into `ini`, so it holds only while that document lives unchanged. A missing
// section, a missing key and a value of blanks all give nullptr.
const std::string* optional_value(const ini_document& ini, const std::string& key) {
    const auto section = ini.find("openai");
    if (section == ini.end()) return nullptr;
    const auto found = section->second.find(key);
    if (found == section->second.end() || trimmed(found->second).empty()) return nullptr;
    return &found->second;
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

journal_settings read_journal_settings(const ini_document& ini, const std::string& config_path) {
    journal_settings settings;
    if (const std::string* journal = optional_value(ini, "journal")) {
        const std::string value(trimmed(*journal));
        // The word matches in any case, so a file really named off has to be written as ./off.
        if (lower_case(value) == "off") {
            settings.off = true;
        } else {
            const std::filesystem::path path(value);
            // `runs/j.db` with /etc/app/config.ini gives /etc/app/runs/j.db, whatever the working
            // directory is.
            settings.path =
                path.is_absolute() ? value : (std::filesystem::path(config_path).parent_path() / path).string();
        }
    }
    settings.reuse_summaries =
        read_switch_setting(ini, "reuse_summaries", true_or_false, settings.reuse_summaries, config_path);
    return settings;
}

std::string default_journal_path(const journal_location_facts& facts) {
    const std::string file = "/VelloQuin/journal.sqlite3";
    if (facts.macos) return facts.home.empty() ? std::string() : facts.home + "/Library/Application Support" + file;
    if (!facts.xdg_data_home.empty() && facts.xdg_data_home.front() == '/') return facts.xdg_data_home + file;
    return facts.home.empty() ? std::string() : facts.home + "/.local/share" + file;
}

journal_location_facts current_journal_facts() {
    journal_location_facts facts;
    facts.xdg_data_home = environment_value("XDG_DATA_HOME");
    facts.home = environment_value("HOME");
#ifdef __APPLE__
    facts.macos = true;
#endif
    return facts;
}

std::string chosen_journal_path(const journal_settings& settings, const std::string& default_path) {
    if (settings.off) return {};
    return settings.path.empty() ? default_path : settings.path;
}

}  // namespace velloquin
