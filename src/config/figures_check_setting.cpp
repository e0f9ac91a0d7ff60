#include "config/figures_check_setting.h"

#include "config/switch_setting.h"

namespace velloquin {

bool read_figures_check_setting(const ini_document& ini, const std::string& config_path) {
    return read_switch_setting(ini, "figures_check", on_or_off, true, config_path);
}

}  // namespace velloquin
