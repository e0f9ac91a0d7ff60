/*
 * Copies the settings a run needs into a fresh run_options; fields not assigned here keep their
 * defaults, and the prompt set is moved in.
 */
#include "summarize/run_settings.h"

namespace velloquin {

run_options run_options_for(const settings& value, prompt_set prompts) {
    run_options options;
    options.max_requests = value.ceiling.max_requests;
    options.prompts = std::move(prompts);
    options.reuse_summaries = value.journaling.reuse_summaries;
    options.ocr = value.ocr;
    options.stream = value.stream;
    options.figures_check = value.figures_check;
    return options;
}

}  // namespace velloquin
