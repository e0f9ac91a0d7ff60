#pragma once
// Values that go into request headers and URLs (the key, the organization,
// base_url, the model names) must be one plain token: a control character
// could end a header line and start another, a NUL cut the key short.

#include <string>

#include "config/ini_reader.h"

namespace velloquin {

// What is wrong with `value` as a single token: "holds a control character",
// "holds bytes that are not UTF-8", "holds whitespace"; empty when nothing is.
// Control characters are C0, DEL and C1; whitespace is the space and every
// Unicode space character.
std::string single_token_fault(const std::string& value);

// Throws config_error when `key` of `section` is not a single token, naming the
// key, its line and `config_path`, never the value.
void check_single_token(const ini_section& section, const std::string& key, const std::string& config_path);

// Where a key was given, for messages: "key api_key on line 3 of /x/config.ini"
// (without the line when it is not known).
std::string key_location(const ini_section& section, const std::string& key, const std::string& config_path);

}  // namespace velloquin
