/*
 * A key counts as missing when nothing is left of it after trimming.
 */
#include "config/api_key_check.h"

#include "base/text_helpers.h"

namespace velloquin {

std::optional<std::string> missing_api_key(const service_settings& settings) {
    if (!trimmed(settings.api_key).empty()) return std::nullopt;
    return "api_key is empty in " + in_quotes(settings.config_path);
}

}  // namespace velloquin
