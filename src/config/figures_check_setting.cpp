#include "config/figures_check_setting.h"

#include "base/text_helpers.h"
#include "config/config_error.h"

namespace velloquin {

bool read_figures_check_setting(const ini_document& ini, const std::string& config_path) {
    const auto section = ini.find("openai");
    if (section == ini.end()) return true;
    const auto key = section->second.find("figures_check");
    if (key == section->second.end()) return true;
    const std::string value = lower_case(key->second);
    if (value.empty() || value == "on") return true;
    if (value == "off") return false;
    throw config_error("key figures_check in section [openai] of " + config_path + " must be on or off");
}

}  // namespace velloquin
