#pragma once
// velloquin-cli --dry-run: what a run of a paper would send, and an estimate
// of what it would cost, with nothing sent and no key needed. The paper is
// read as a run reads it (OCR on or off, its languages, the same refusals).

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "cli/paper_list.h"
#include "config/settings.h"
#include "pdf/pdf_text.h"
#include "summarize/prompt_set.h"

namespace velloquin {

// What a dry run reads with: the settings in force (command line applied),
// the prompts they ask for, and how the reader runs.
struct dry_run_inputs {
    const settings& configured;
    const prompt_set& prompts;
    pdf_reader_settings reader;  // its OCR is taken from `configured`
};

// Reads the paper and prints to `out`: its name, pages and words, the chunk
// and condensing requests (every summary at its longest, as the request
// ceiling counts them), the final request, whether the ceiling would refuse
// the run, the length line of every chunk request as a run prints it, and
// the estimated tokens per model. Throws run_error.
void print_dry_run(const std::string& paper_path, const dry_run_inputs& inputs, std::ostream& out);

// Several papers: one line each (or its error; with `skip_existing`, a paper
// whose essay file exists is skipped, as a run skips it) and a total line of
// the papers read. Returns
// whether every paper could be read. Once the reader's `cancelled` turns
// true, throws run_cancelled (or the error the cancel caused) instead of
// going on to the next paper.
bool print_dry_runs(const std::vector<listed_paper>& papers, bool skip_existing, const dry_run_inputs& inputs,
                    std::ostream& out);

}  // namespace velloquin
