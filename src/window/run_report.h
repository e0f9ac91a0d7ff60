#pragma once
// The line under the bar: what a run cost, where its essay went, and what it
// warned about, as velloquin-cli says them on standard error.

#include <QString>
#include <string>
#include <vector>

#include "figures/figure_check.h"
#include "service/chat_client.h"

namespace velloquin {

struct run_report {
    QString text;
    bool warning = false;  // a notice is a warning ("warning: ...")
};

// During a run: its notices so far, "; " between them ("reused 3 of 3
// summaries; warning: journal ...").
run_report notes_report(const std::vector<std::string>& notes);

// After a run: "4 requests, 40 prompt tokens, 20 completion tokens, no
// answers reused; saved to /p/essay.txt" ("not saved" when `saved_to` is
// empty), then the notices as notes_report gives them.
run_report finished_run_report(const chat_totals& spent, const QString& saved_to,
                               const std::vector<std::string>& notes);

// "2 figures not found in the paper", "1 figure not found in the paper";
// empty when the paper states every figure of the essay.
std::string figures_note(const std::vector<checked_figure>& figures);

}  // namespace velloquin
