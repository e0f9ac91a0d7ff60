/*
 * Finds the figures of an essay and asks the paper for the pages that state each of them. A value
 * is looked up as written first, then converted between percentage and fraction. The two ends of a
 * range are looked up separately and their results merged into one.
 */
#include "figures/figure_check.h"

#include <algorithm>
#include <iterator>

#include "figures/figure_finding.h"

namespace velloquin {
namespace {

struct lookup {
    figure_status status = figure_status::not_found;
    std::vector<int> pages;
};

// The value at a place two digits over: 12.5% as 0.125, 0.125 as 12.5%.
stated_value shifted(const stated_value& value, int places) {
    stated_value moved = value;
    moved.magnitude = places > 0 ? value.magnitude * power_of_ten(places) : value.magnitude / power_of_ten(-places);
    // The place shifts by the same count as the magnitude, so the precision stays tied to the same
    // digit: with places -2, 12.5 becomes 0.125 and place drops by 2.
    moved.place += places;
    return moved;
}

lookup look_up(const stated_value& value, const paper_figures& paper) {
    // A direct match ends the search, so converted is reported only when no page states the value
    // as written.
    if (auto pages = paper.pages_stating(value); !pages.empty()) return {figure_status::found, std::move(pages)};
    std::vector<int> pages;
    if (value.percent) {
        pages = paper.pages_stating(shifted(value, -2), stated_as::plain_fraction);
    } else if (value.magnitude <= 1) {
        // Without a percent sign, only magnitudes up to 1 are converted: 0.125 is looked for as
        // 12.5%, but 3 is not looked for as 300%.
        pages = paper.pages_stating(shifted(value, 2), stated_as::percentage);
    }
    if (pages.empty()) return {};
    return {figure_status::converted, std::move(pages)};
}

// Both ends of a range: the pages stating both if any do, else all of them.
lookup both_ends(lookup low, lookup high) {
    // One missing end makes the whole range not found, and the pages of the other end are dropped.
    if (low.status == figure_status::not_found || high.status == figure_status::not_found) return {};
    const figure_status status = low.status == figure_status::converted || high.status == figure_status::converted
                                     ? figure_status::converted
                                     : figure_status::found;
    std::vector<int> shared;
    // Both set operations need ascending input, so they rely on the order of the pages from
    // pages_stating. Pages 2 4 and 4 7 give 4; pages 2 and 7 share nothing and give 2 7.
    std::set_intersection(low.pages.begin(), low.pages.end(), high.pages.begin(), high.pages.end(),
                          std::back_inserter(shared));
    if (!shared.empty()) return {status, std::move(shared)};
    std::vector<int> all;
    std::set_union(low.pages.begin(), low.pages.end(), high.pages.begin(), high.pages.end(), std::back_inserter(all));
    return {status, std::move(all)};
}

}  // namespace

std::vector<checked_figure> check_figures(std::string_view essay, const paper_figures& paper) {
    std::vector<checked_figure> checked;
    for (const written_figure& figure : find_figures(essay, figure_reading::essay)) {
        lookup result = look_up(figure.value, paper);
        if (figure.range_end) result = both_ends(std::move(result), look_up(*figure.range_end, paper));
        checked.push_back({std::string(essay.substr(figure.begin, figure.end - figure.begin)), figure.begin, figure.end,
                           result.status, std::move(result.pages)});
    }
    return checked;
}

}  // namespace velloquin
