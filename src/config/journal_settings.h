#pragma once
// The journal's settings in section [openai] of config.ini, and where the
// journal lives when the configuration does not say.

#include <string>

#include "config/ini_reader.h"

namespace velloquin {

struct journal_settings {
    // Key `journal`: a path (relative to the config file's folder), `off`, or
    // absent/empty for the program's default place.
    bool off = false;
    std::string path;             // empty: the default place
    bool reuse_summaries = true;  // key `reuse_summaries` = true / false
};

// Throws config_error for a `reuse_summaries` that is neither true nor false.
journal_settings read_journal_settings(const ini_document& ini, const std::string& config_path);

// The facts the default place depends on, gathered apart from the rule so
// that both branches can be exercised on any platform.
struct journal_location_facts {
    std::string xdg_data_home;  // $XDG_DATA_HOME, empty when unset
    std::string home;           // $HOME, empty when unset
    bool macos = false;
};

// $XDG_DATA_HOME/VelloQuin/journal.sqlite3 (an absolute XDG_DATA_HOME only),
// else ~/.local/share/VelloQuin/journal.sqlite3; on macOS
// ~/Library/Application Support/VelloQuin/journal.sqlite3. Empty when
// there is no home to put it in.
std::string default_journal_path(const journal_location_facts& facts);

// The facts of the running process (its environment, the platform built for).
journal_location_facts current_journal_facts();

// The journal file a front end uses: the configured path, or `default_path`
// when none is configured; empty when the journal is off.
std::string chosen_journal_path(const journal_settings& settings, const std::string& default_path);

}  // namespace velloquin
