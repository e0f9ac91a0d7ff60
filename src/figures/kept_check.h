#pragma once
// An essay's figures check as the journal keeps it beside the essay.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_check.h"

namespace velloquin {

// One line per figure: "BEGIN END STATUS PAGES", STATUS found, converted or
// not-found, PAGES like "3,7" or "-" for none. The figures' texts are the
// essay's, so they are not kept twice.
std::string kept_check_text(const std::vector<checked_figure>& figures);

// The check kept as `text` for `essay`; nullopt when `text` is not a kept
// check or does not fit the essay.
std::optional<std::vector<checked_figure>> check_from_kept_text(std::string_view text, std::string_view essay);

}  // namespace velloquin
