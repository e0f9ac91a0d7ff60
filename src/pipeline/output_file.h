#pragma once
// Replacing the output file without ever leaving a half-written one behind.

#include <string>
#include <string_view>

namespace velloquin {

// Writes `content` to a temporary file in the same folder, flushes it to disk
// and renames it over `path`. On failure the earlier file is untouched, the
// temporary file is removed, and pipeline_error names `path` and the reason.
void write_file_atomically(const std::string& path, std::string_view content);

}  // namespace velloquin
