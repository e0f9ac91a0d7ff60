/*
 * Looks up one key of section [openai] and turns its text into a bool.
 */
#include "config/switch_setting.h"

#include "base/text_helpers.h"
#include "config/config_error.h"

namespace velloquin {

bool read_switch_setting(const ini_document& ini, const std::string& key, switch_words words, bool fallback,
                         const std::string& config_path) {
    const auto section = ini.find("openai");
    if (section == ini.end()) return fallback;
    const auto found = section->second.find(key);
    if (found == section->second.end()) return fallback;
    // Trimming comes before the empty test, so a value of blanks alone counts as absent. Only the
    // value is lowered, so the words passed in must be lower case already.
    const std::string value = lower_case(trimmed(found->second));
    if (value.empty()) return fallback;
    if (value == words.on) return true;
    if (value == words.off) return false;
    throw config_error("key " + key + " in section [openai] of " + config_path + " must be " + std::string(words.on) +
                       " or " + std::string(words.off));
}

}  // namespace velloquin
