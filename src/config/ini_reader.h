#pragma once
// A small INI reader: [section] headers, key = value or key: value lines,
// # and ; comment lines, blank lines. Section names match exactly, key names
// without regard to case (stored in lower case).

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velloquin {

// Lower-case key -> value, and the line each key was given on (for messages
// that must name the line but not the value).
struct ini_section : std::map<std::string, std::string> {
    using std::map<std::string, std::string>::map;
    std::map<std::string, std::size_t> lines;

    // The line `key` was given on; 0 when it was not read from a text.
    std::size_t line_of(const std::string& key) const;
};
using ini_document = std::map<std::string, ini_section>;  // section name -> keys

// A fault in the text itself (the message names the line and what is wrong),
// or a file that cannot be read.
struct ini_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ini_error for text that is not valid INI (e.g. a key line before any
// section header). `source` names the file in the messages.
ini_document parse_ini_text(std::string_view text, const std::string& source);

// Throws ini_error for a file that does not exist or cannot be read, naming
// the file and the system's reason: cannot read the config file "<path>":
// No such file or directory. Only a regular file of at most 1 MB is read:
// anything else (a directory, a FIFO, a device such as /dev/zero, a larger
// file) is an ini_error saying what it is, at once.
ini_document read_ini_file(const std::string& path);

inline constexpr std::size_t max_ini_file_bytes = 1024 * 1024;

// The whole text of the config file at `path`, read under the same rules as
// read_ini_file (which parses this text); throws the same ini_errors.
std::string read_ini_file_text(const std::string& path);

// One line of INI text as the reader takes it apart, without checking it.
struct ini_line {
    // nothing: a blank or comment line; other: none of the kinds (a fault)
    enum class line_kind { nothing, section, key, other };
    line_kind kind = line_kind::nothing;
    // A section's name, or a key as written (any case); blanks at either end
    // are not part of it.
    std::string_view name;
    // A key line's value: where it starts in the line and where it ends,
    // blanks at either end left out; both are just past the '=' or ':' when
    // the value is empty.
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};

// `line` is one line of the text without its '\n'.
ini_line split_ini_line(std::string_view line);

}  // namespace velloquin
