#pragma once
// A run's options as the settings ask for them.

#include "config/settings.h"
#include "summarize/prompt_set.h"
#include "summarize/summarization_run.h"

namespace velloquin {

// The request ceiling, `prompts` (read by the front end from value.essay when
// it chooses: load_prompt_set), reuse of the journal's answers, OCR and
// streaming. What only the front end knows (the cancel flag, the journal it
// opened as the store, the PDF reader, the option that raises the ceiling,
// the pause) keeps its default.
run_options run_options_for(const settings& value, prompt_set prompts);

}  // namespace velloquin
