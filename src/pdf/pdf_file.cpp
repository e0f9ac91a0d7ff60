/*
 * Opens, reads and checks files by path, turning a failure to open or read into a run_error that
 * names the file. Reading whole and checking only the head share one opening step, which looks at
 * the kind of file first. The header and size test takes just bytes and a length, so it serves a
 * partly read file as well as content already in memory.
 */
#include "pdf/pdf_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "pdf/pdf_text.h"

namespace velloquin {
namespace {

// poppler's parser accepts the header anywhere in the first kilobyte.
constexpr std::size_t header_search_limit = 1024;
constexpr std::string_view pdf_header = "%PDF-";

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

[[noreturn]] void throw_cannot_read(const std::string& path, int error_number) {
    throw run_error("cannot read " + in_quotes(path) + ": " + std::generic_category().message(error_number));
}

// Throws unless `path` names a regular file (it may still be unreadable).
void check_regular_file(const std::string& path) {
    std::error_code error;
    // Symbolic links are followed, so a link to a regular file passes.
    const auto status = std::filesystem::status(path, error);
    if (error) {
        throw run_error("cannot read " + in_quotes(path) + ": " + error.message());
    }
    if (std::filesystem::is_directory(status)) {
        throw run_error(in_quotes(path) + " is a directory, not a PDF file");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw run_error(in_quotes(path) + " is not a regular file");
    }
}

file_handle open_for_reading(const std::string& path) {
    // The kind is checked before opening because fopen on a FIFO would block until a writer came.
    check_regular_file(path);
    file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) throw_cannot_read(path, errno);
    return file;
}

}  // namespace

// The whole file at `path`, read in one go; the file is closed on every path.
std::string read_whole_file(const std::string& path) {
    const file_handle file = open_for_reading(path);
    std::string content;
    std::error_code error;
    // The size only saves reallocations: when it cannot be had, or the file grows meanwhile, the
    // loop below still reads to the end.
    const auto expected_size = std::filesystem::file_size(path, error);
    if (!error && expected_size < static_cast<std::uintmax_t>(INT_MAX)) {
        content.reserve(static_cast<std::size_t>(expected_size));
    }
    char buffer[1 << 16];
    while (true) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, got);
        // Counted on the bytes really read, whatever size was reported; poppler takes the length
        // as an int.
        if (content.size() > static_cast<std::size_t>(INT_MAX)) {
            throw run_error(in_quotes(path) + " is too large to read (over 2 GB)");
        }
        // A short read means end of file or an error, and ferror below tells which.
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) throw_cannot_read(path, errno);
    return content;
}

// `head` is the start of a file of `size` bytes.
void check_looks_like_pdf(std::string_view head, std::uintmax_t size, const std::string& name) {
    if (head.empty()) {
        throw run_error(in_quotes(name) + " is not a PDF (the file is empty)");
    }
    // The whole header must lie within the window: starting at byte 1019 it is found, at 1020 it
    // is cut off.
    if (head.substr(0, header_search_limit).find(pdf_header) == std::string_view::npos) {
        throw run_error(in_quotes(name) + " is not a PDF (it does not start with %PDF-)");
    }
    if (size > static_cast<std::uintmax_t>(INT_MAX)) {
        throw run_error(in_quotes(name) + " is too large to read (over 2 GB)");
    }
}

void check_pdf_file(const std::string& file_path) {
    const file_handle file = open_for_reading(file_path);
    char head[header_search_limit];
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    if (std::ferror(file.get())) throw_cannot_read(file_path, errno);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file_path, error);
    // Without a size the bytes read stand in for it, so the empty and header checks still work.
    check_looks_like_pdf(std::string_view(head, got), error ? got : size, file_path);
}

}  // namespace velloquin
