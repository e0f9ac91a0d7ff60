/*
 * Prints either one line for each stored essay or the text of a single one. In the list, names are
 * escaped and counts range-checked before they reach the line, while a single essay is escaped
 * just for a terminal.
 */
#include "cli/history_listing.h"

#include "base/terminal_text.h"
#include "figures/figures_line.h"

namespace velloquin {

namespace {

// Far more than any essay holds: a count beyond it was not written by a run.
constexpr std::int64_t max_believed_count = 100'000'000;

std::string models_text(const essay_entry& entry) {
    return escaped_for_line(entry.chunk_model == entry.final_model ? entry.final_model
                                                                   : entry.chunk_model + ", " + entry.final_model);
}

// "512 words", "1 word"; "? words" for a count no run could have stored.
std::string count_text(std::int64_t count, const char* one, const char* many) {
    // So 1 gives "1 word", 0 gives "0 words" and -1 gives "? words".
    if (count < 0 || count > max_believed_count) return std::string("? ") + many;
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string history_line(const essay_entry& entry) {
    std::string line = (entry.id > 0 ? std::to_string(entry.id) : std::string("?")) + "  " +
                       local_date_time(entry.finished_at) + "  " + escaped_for_line(entry.paper_name) + "  " +
                       models_text(entry) + "  " + count_text(entry.words, "word", "words");
    // Tests whether a count is there, not its value: a checked essay with 0 missing figures still
    // shows "0 figures not found".
    if (entry.figures_not_found) {
        line += "  " + count_text(*entry.figures_not_found, "figure not found", "figures not found");
    }
    return line;
}

bool show_history(const journal& journal, std::optional<std::int64_t> id, std::ostream& out, bool to_terminal,
                  const std::function<void(const std::string&)>& line) {
    if (id) {
        const std::optional<std::string> essay = journal.essay(*id);
        if (!essay) return false;
        // Flushed before the figures line, which leaves through another channel and could
        // otherwise overtake the essay.
        out << (to_terminal ? escaped_for_terminal(*essay) : *essay) << '\n' << std::flush;
        if (const auto figures = journal.essay_figures(*id)) line(figures_line(*figures));
        return true;
    }
    // Keeps the order essays() returns; with no essays nothing is printed and the result is still
    // true.
    for (const essay_entry& entry : journal.essays()) out << history_line(entry) << '\n';
    out << std::flush;
    return true;
}

}  // namespace velloquin
