/*
 * Sums up checked figures in one line of text; the found number is the total minus those marked
 * not_found, so whatever has another status counts as found.
 */
#include "figures/figures_line.h"

#include <algorithm>

namespace velloquin {

std::size_t figures_not_found(const std::vector<checked_figure>& figures) {
    return static_cast<std::size_t>(std::count_if(
        figures.begin(), figures.end(), [](const checked_figure& f) { return f.status == figure_status::not_found; }));
}

std::string figures_line(const std::vector<checked_figure>& figures) {
    if (figures.empty()) return "figures: none in the essay";
    const std::size_t missing = figures_not_found(figures);
    std::string line = "figures: " + std::to_string(figures.size() - missing) + " of " +
                       std::to_string(figures.size()) + " found in the paper";
    if (missing == 0) return line;
    line += "; not found: ";
    // The loop runs only with at least one figure missing, so an item always follows the colon;
    // the flag keeps a comma from preceding the first.
    bool first = true;
    for (const checked_figure& figure : figures) {
        if (figure.status != figure_status::not_found) continue;
        if (!first) line += ", ";
        line += figure.text;
        first = false;
    }
    return line;
}

}  // namespace velloquin
