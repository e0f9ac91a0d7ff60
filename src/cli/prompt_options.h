#pragma once
// The command line's part in the prompts: --language and --style over the
// essay settings of config.ini, and what --show-prompts prints.

#include <string>

#include "cli/cli_options.h"
#include "config/essay_settings.h"
#include "config/ini_reader.h"
#include "summarize/prompt_set.h"

namespace velloquin {

// The essay settings of section [openai] with --language and --style, when
// given, in place of essay_language and essay_style. Throws config_error.
essay_settings essay_settings_for(const ini_document& ini, const std::string& config_path, const cli_options& options);

// The three texts as --show-prompts prints them, each under a line naming it
// and where it came from:
//   ==> system.txt (built-in) <==
//   You are a helpful assistant that summarizes text.
//
//   ==> chunk.txt (/home/u/prompts/chunk.txt) <==
//   ...
// The chunk and final texts are written as a prompt file holds them, {text}
// in its place, so that they can be copied into a prompts folder.
std::string prompt_listing(const prompt_set& prompts);

}  // namespace velloquin
