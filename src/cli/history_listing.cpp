#include "cli/history_listing.h"

namespace velloquin {

namespace {

std::string models_text(const essay_entry& entry) {
    return entry.chunk_model == entry.final_model ? entry.final_model : entry.chunk_model + ", " + entry.final_model;
}

}  // namespace

std::string history_line(const essay_entry& entry) {
    return std::to_string(entry.id) + "  " + local_date_time(entry.finished_at) + "  " + entry.paper_name + "  " +
           models_text(entry) + "  " + std::to_string(entry.words) + (entry.words == 1 ? " word" : " words");
}

bool show_history(const journal& journal, std::optional<std::int64_t> id, std::ostream& out) {
    if (id) {
        const std::optional<std::string> essay = journal.essay(*id);
        if (!essay) return false;
        out << *essay << '\n' << std::flush;
        return true;
    }
    for (const essay_entry& entry : journal.essays()) out << history_line(entry) << '\n';
    out << std::flush;
    return true;
}

}  // namespace velloquin
