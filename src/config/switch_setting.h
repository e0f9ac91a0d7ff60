#pragma once
// A key of section [openai] that is one of two words: on or off, true or false.

#include <string>
#include <string_view>

#include "config/ini_reader.h"

namespace velloquin {

// The two words of a switch, the one that turns it on first.
struct switch_words {
    std::string_view on;
    std::string_view off;
};
inline constexpr switch_words on_or_off{"on", "off"};
inline constexpr switch_words true_or_false{"true", "false"};

// Key `key` of section [openai] as one of `words` (any case); absent or
// empty: `fallback`. Throws config_error for any other value: "key <key> in
// section [openai] of <config_path> must be on or off".
bool read_switch_setting(const ini_document& ini, const std::string& key, switch_words words, bool fallback,
                         const std::string& config_path);

}  // namespace velloquin
