#pragma once
// The command line's choices over the settings of config.ini.

#include "cli/cli_options.h"
#include "config/settings.h"

namespace velloquin {

// `value` with what the command line gives in place of its keys:
// --language (essay_language), --style (essay_style), --max-requests
// (max_requests), --stream / --no-stream (stream), --no-reuse
// (reuse_summaries = false).
settings with_command_line(settings value, const cli_options& options);

}  // namespace velloquin
