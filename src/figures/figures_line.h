#pragma once
// The one line that tells how many of an essay's figures the paper states.

#include <string>
#include <vector>

#include "figures/figure_check.h"

namespace velloquin {

// "figures: 14 of 16 found in the paper; not found: 37.2%, 1,204",
// "figures: 16 of 16 found in the paper", or "figures: none in the essay".
// Converted figures count as found. The figures not found are written as
// the essay writes them, in its order (text from the service: whoever shows
// the line escapes it as such).
std::string figures_line(const std::vector<checked_figure>& figures);

// How many of `figures` the paper does not state.
std::size_t figures_not_found(const std::vector<checked_figure>& figures);

}  // namespace velloquin
