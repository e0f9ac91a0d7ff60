/*
 * Lays the command line over the configured settings. An option at its unset value (empty text, no
 * value, 0 or false) leaves the setting beneath it as it was.
 */
#include "cli/settings_overrides.h"

namespace velloquin {

settings with_command_line(settings value, const cli_options& options) {
    if (!options.language.empty()) value.essay.language = options.language;
    if (options.style) value.essay.style = *options.style;
    if (options.max_requests != 0) value.ceiling.max_requests = options.max_requests;
    if (options.stream) value.stream = *options.stream;
    if (options.no_reuse) value.journaling.reuse_summaries = false;
    if (options.no_figures_check) value.figures_check = false;
    return value;
}

}  // namespace velloquin
