#pragma once
// A window run's setup as config.ini and the key's places say when
// "Summarize" is pressed.

#include <string>

#include "config/api_key_sources.h"
#include "window/run_worker.h"

namespace velloquin {

// Reads the settings at `config_path` (every default when there is no file),
// takes the key from where `keys` find it, and opens the journal they name
// for this run. Throws config_error or ini_error for a faulty file, and
// run_error with the reason when no place holds a key.
run_setup read_run_setup(const std::string& config_path, const key_places& keys, const std::string& defaults_path = {});

}  // namespace velloquin
