#pragma once
// Checks of a PDF file that need no PDF reader, shared by the program and the
// reader process: is it there, is it a regular file, does it look like a PDF.

#include <cstdint>
#include <string>
#include <string_view>

namespace velloquin {

// The whole file at `path`, read in one go and closed on every path. Throws
// run_error naming the file (missing, unreadable, a directory, not a
// regular file, over 2 GB).
std::string read_whole_file(const std::string& path);

// `head` is the start of a file of `size` bytes; throws run_error when it
// is empty, lacks the %PDF- header in its first kilobyte, or is over 2 GB.
void check_looks_like_pdf(std::string_view head, std::uintmax_t size, const std::string& name);

// Throws the run_error the reader would for a path that is missing,
// unreadable, not a regular file, empty, too large or without the %PDF-
// header; reads only the first kilobyte.
void check_pdf_file(const std::string& file_path);

}  // namespace velloquin
