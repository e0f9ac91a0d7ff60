#pragma once
// A minimal edit of INI text: keys of one section set to new values, every
// other byte left as it was.

#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

struct ini_value {
    std::string key;  // in lower case, as the reader names it
    std::string value;
};

// `text`, INI that parse_ini_text accepts, with each of `values` set in
// section `section`:
// - a key the section has keeps its line: its spelling, its '=' or ':' and
//   the blanks around them; only the value changes;
// - a key it lacks gets a line "key = value" (spaced as the section's first
//   key line is) at the end of the section: after its last line that is not
//   blank, leaving a comment right above the next section header to that one;
// - a missing section is appended at the end of the text, after a blank line.
// New lines end as the text's first line does (LF or CR LF); a byte-order
// mark stays.
std::string with_ini_values(std::string_view text, std::string_view section, const std::vector<ini_value>& values);

}  // namespace velloquin
