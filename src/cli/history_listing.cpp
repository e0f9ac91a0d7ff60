#include "cli/history_listing.h"

#include "figures/figures_line.h"

namespace velloquin {

namespace {

std::string models_text(const essay_entry& entry) {
    return entry.chunk_model == entry.final_model ? entry.final_model : entry.chunk_model + ", " + entry.final_model;
}

}  // namespace

std::string history_line(const essay_entry& entry) {
    std::string line = std::to_string(entry.id) + "  " + local_date_time(entry.finished_at) + "  " + entry.paper_name +
                       "  " + models_text(entry) + "  " + std::to_string(entry.words) +
                       (entry.words == 1 ? " word" : " words");
    if (entry.figures_not_found) {
        line += "  " + std::to_string(*entry.figures_not_found) +
                (*entry.figures_not_found == 1 ? " figure not found" : " figures not found");
    }
    return line;
}

bool show_history(const journal& journal, std::optional<std::int64_t> id, std::ostream& out,
                  const std::function<void(const std::string&)>& line) {
    if (id) {
        const std::optional<std::string> essay = journal.essay(*id);
        if (!essay) return false;
        out << *essay << '\n' << std::flush;
        if (const auto figures = journal.essay_figures(*id)) line(figures_line(*figures));
        return true;
    }
    for (const essay_entry& entry : journal.essays()) out << history_line(entry) << '\n';
    out << std::flush;
    return true;
}

}  // namespace velloquin
