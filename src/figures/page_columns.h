#pragma once
// A page whose text came out with two columns side by side on each line.

#include <string>
#include <string_view>

namespace velloquin {

// The text of `page` read column by column: the part of each line before its
// first wide gap (three or more spaces), then the parts after those gaps, so
// that a figure a column's line break splits ("3.45" at the end of one line
// of the left column, "billion" at the start of its next) reads whole again.
// Empty unless about a third of the page's lines (and at least four) have
// such a gap.
std::string columns_read_down(std::string_view page);

}  // namespace velloquin
