#pragma once
// Changing some keys of config.ini by name, with the reader's checks, through
// the settings writer: what the settings dialog and velloquin-cli --set do.

#include <string>
#include <vector>

#include "config/ini_reader.h"
#include "config/settings.h"

namespace velloquin {

// Key `name` of section [openai] set to `text`, as a line of the file would
// hold it (an empty text: the default).
struct setting_change {
    std::string name;
    std::string text;
};

// The keys of section [openai] of the config file at `path` as written; none
// when there is no such file. Throws ini_error when it cannot be read.
ini_section written_settings(const std::string& path);

// The settings the file at `path` holds (a key it lacks as the system's
// defaults at `defaults_path` have it, else its default), with `changes` in
// place of its own keys; every key through the reader's own check, in the
// order of setting_names(). Throws config_error naming the first key at fault
// (a change to a name that is no setting included), ini_error when a file
// cannot be read.
settings edited_settings(const std::string& path, const std::vector<setting_change>& changes,
                         const std::string& defaults_path = {});

// edited_settings written back as a minimal edit (write_settings): a key the
// file lacks is added only when it differs from what its absence reads as.
// The file and its folder are made when missing; the system's defaults are
// never written. Throws as edited_settings does, and run_error when the file
// cannot be written. Nothing is written when any change is refused.
void save_setting_changes(const std::string& path, const std::vector<setting_change>& changes,
                          const std::string& defaults_path = {});

}  // namespace velloquin
