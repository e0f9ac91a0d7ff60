#pragma once
// Key `figures_check` of section [openai]: whether every figure of the essay
// is looked for in the paper's text.

#include <string>

#include "config/ini_reader.h"

namespace velloquin {

// `on` or `off` (any case); absent or empty: on. Throws config_error for any
// other value.
bool read_figures_check_setting(const ini_document& ini, const std::string& config_path);

}  // namespace velloquin
