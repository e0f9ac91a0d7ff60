#pragma once
// velloquin-cli --history: the essays the journal keeps.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "journal/journal.h"

namespace velloquin {

// "12  2026-12-14 10:58  paper.pdf  gpt-4o-mini, gpt-4o  512 words  2 figures
// not found", in local time; one model when both steps used the same; the
// last part only when the essay's figures were checked. The names are shown
// escaped (base/terminal_text.h) and a number no run could have stored (a
// negative count, a time before the program existed) as "?": the journal is
// a file anyone with access could have written.
std::string history_line(const essay_entry& entry);

// Lists every essay, newest first, or prints essay `id` alone to `out` (on a
// terminal, `to_terminal`, escaped; else byte for byte) and, when its figures
// were checked, the figures line after it through `line`. Returns false when
// there is no essay with that id. Throws journal_error.
bool show_history(const journal& journal, std::optional<std::int64_t> id, std::ostream& out, bool to_terminal,
                  const std::function<void(const std::string&)>& line);

}  // namespace velloquin
