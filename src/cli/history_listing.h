#pragma once
// velloquin-cli --history: the essays the journal keeps.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "journal/journal.h"

namespace velloquin {

// "12  2026-12-14 10:58  paper.pdf  gpt-4o-mini, gpt-4o  512 words", in
// local time; one model when both steps used the same.
std::string history_line(const essay_entry& entry);

// Lists every essay, newest first, or prints essay `id` alone to `out`.
// Returns false when there is no essay with that id. Throws journal_error.
bool show_history(const journal& journal, std::optional<std::int64_t> id, std::ostream& out);

}  // namespace velloquin
