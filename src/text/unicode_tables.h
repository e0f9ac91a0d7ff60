#pragma once
// Classes of code points from the Unicode character database, looked up in
// range tables that scripts/make-unicode-tables.py generates from Python's
// unicodedata (unicode_tables.cpp).

#include <algorithm>
#include <span>

namespace velloquin {

struct code_point_range {
    char32_t first;
    char32_t last;
};

// True when `code_point` lies in one of `ranges` (sorted, not overlapping).
inline bool in_ranges(std::span<const code_point_range> ranges, char32_t code_point) {
    const auto found =
        std::upper_bound(ranges.begin(), ranges.end(), code_point,
                         [](char32_t value, const code_point_range& range) { return value < range.first; });
    return found != ranges.begin() && code_point <= (found - 1)->last;
}

// True for the code points from U+0080 on that cleaning drops: general
// categories Cc (control), Cf (format), Co (private use), Cs (surrogate),
// Cn (unassigned), and U+FFFD.
bool is_dropped_by_cleaning(char32_t code_point);

// True for combining marks (general categories Mn, Mc, Me).
bool is_combining_mark(char32_t code_point);

}  // namespace velloquin
