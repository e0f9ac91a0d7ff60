#pragma once
// How a batch ends on standard error: one table of the papers, then a line
// that counts them.

#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "cli/paper_list.h"

namespace velloquin {

// "ok", "skipped (essay exists)", the error, "cancelled", "stopped", "not run".
std::string result_text(const paper_result& result, bool cancelled);

// The table, one string per line: a header, then one row per paper in list
// order with its name, requests, tokens (prompt and completion; "-" when the
// answers carried no usage), seconds, figures of its essay not found in the
// paper ("-" when not checked) and result. The result comes last so that a
// long error line does not push the figures apart.
std::vector<std::string> batch_table(const std::vector<listed_paper>& papers, const batch_outcome& outcome);

// "3 papers: 2 ok, 1 failed" (only the kinds that occur, in a fixed order).
std::string describe_papers(const batch_outcome& outcome);

}  // namespace velloquin
