#pragma once
// Writing the settings back into config.ini as a minimal edit of the file as
// it stands.

#include <string>

#include "base/write_all.h"
#include "config/settings.h"

namespace velloquin {

// Writes `value` into the config file at `path` (created when there is none;
// its folder must exist). Only the lines of keys whose value differs from
// what the file's line means change, and only in their value: comments, blank
// lines, the order, other keys and sections, the key's spelling, its '=' or
// ':' and the blanks around it stay byte for byte. A line the reader would
// refuse counts as differing. A key the file lacks is added at the end of
// section [openai] when its value is not the default (api_key always, the
// reader needs it); a missing [openai] is added at the end of the file.
//
// When nothing differs the file is not touched at all. Otherwise it is
// replaced at once (a temporary file beside it, flushed, renamed over it),
// keeping its mode, or 0600 when the value holds an api_key.
//
// Throws ini_error when the file cannot be read or is not INI, config_error
// (naming the key, never its value) for a value the reader would refuse or
// read back differently, and run_error when the file cannot be written. The
// file is then as it was.
void write_settings(const settings& value, const std::string& path);

// The same where a key the file lacks reads as its value in `unset` (the
// defaults with the system's in place, base_settings) instead of the
// built-in default: it is added when `value` differs from that.
void write_settings(const settings& value, const std::string& path, const settings& unset);

// The same with the low-level write call replaced, so tests can make the
// write fail part-way. `write_some` behaves like ::write.
void write_settings(const settings& value, const std::string& path, const write_call& write_some);

}  // namespace velloquin
