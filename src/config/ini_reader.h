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

}  // namespace velloquin
