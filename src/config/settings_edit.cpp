/*
 * Works out what config.ini would mean after some keys are changed by name, and saves that. Both
 * entry points read the keys the file holds, build the values that apply where it lacks one, and
 * lay the file's lines and the changes over them key by key. The writer is called only once every
 * value has passed set_setting.
 */
#include "config/settings_edit.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "config/setting_keys.h"
#include "config/settings_writer.h"

namespace velloquin {

namespace fs = std::filesystem;

ini_section written_settings(const std::string& path) {
    // Anything but a missing file goes to the reader, which says what is wrong with it.
    if (no_config_file(path)) return {};
    const ini_document ini = read_ini_file(path);
    const auto section = ini.find("openai");
    return section == ini.end() ? ini_section{} : section->second;
}

namespace {

// edited_settings over `unset`, what each key the file lacks reads as, and
// `written`, the keys the file holds.
settings edited_over(const settings& unset, const ini_section& written, const std::vector<setting_change>& changes) {
    // Names are checked first because the loop below visits known names only and would pass over a
    // misspelt change in silence.
    for (const setting_change& change : changes) {
        if (!is_setting_name(change.name)) part_of_setting(change.name);  // throws, naming it
    }
    settings value = unset;
    for (const std::string_view name : setting_names()) {
        // Searches from the back, so the last of several changes to a key wins: ocr=on followed by
        // ocr=off gives off.
        const auto changed = std::find_if(changes.rbegin(), changes.rend(), [&](const setting_change& change) {
            return lower_case(change.name) == name;
        });
        // The file's own line for a changed key is not checked here, so a change can replace a
        // line the reader would refuse.
        if (changed != changes.rend()) {
            set_setting(value, name, changed->text);
        } else if (const auto line = written.find(std::string(name)); line != written.end()) {
            set_setting(value, name, line->second);
        }
    }
    return value;
}

}  // namespace

settings edited_settings(const std::string& path, const std::vector<setting_change>& changes,
                         const std::string& defaults_path) {
    const ini_section written = written_settings(path);
    return edited_over(base_settings(path, written, defaults_path), written, changes);
}

void save_setting_changes(const std::string& path, const std::vector<setting_change>& changes,
                          const std::string& defaults_path) {
    const ini_section written = written_settings(path);
    const settings unset = base_settings(path, written, defaults_path);
    // Runs before the folder is made, so a refused change leaves no new folder behind.
    const settings value = edited_over(unset, written, changes);
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) throw run_error("cannot make the folder " + in_quotes(folder.string()) + ": " + error.message());
    write_settings(value, path, unset);
}

}  // namespace velloquin
