/*
 * Extracts the text of a PDF and turns the failures it meets into one-line errors that name the
 * file. read_pdf_text checks the file first, then leaves the reading to a helper process, or reads
 * in this process when there is no helper. Reading here means loading the whole file, checking its
 * header and size, opening it with poppler and collecting the text page by page, on two threads
 * for long documents. The bytes must stay alive as long as a document opened over them.
 */
#include "pdf_text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "pdf_text_child.h"
#include "pipeline_error.h"
#include "text_preparation.h"

namespace velloquin {
namespace {

// poppler's parser accepts the header anywhere in the first kilobyte.
constexpr std::size_t header_search_limit = 1024;
constexpr std::string_view pdf_header = "%PDF-";

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// poppler reports every oddity of a damaged file on standard error; the one
// line the user sees comes from our own error instead.
void ignore_poppler_message(const std::string& /*message*/, void* /*closure*/) {}

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// The error number is a parameter so that errno is read at the call, before building the message
// can change it.
[[noreturn]] void throw_cannot_read(const std::string& path, int error_number) {
    throw pipeline_error("cannot read " + quoted(path) + ": " +
                         std::generic_category().message(error_number));
}

// Throws unless `path` names a regular file (it may still be unreadable).
void check_regular_file(const std::string& path) {
    std::error_code error;
    // Follows symbolic links, so a link to a regular file passes. The error_code form reports
    // through `error` instead of throwing a filesystem_error.
    const auto status = std::filesystem::status(path, error);
    if (error) {
        throw pipeline_error("cannot read " + quoted(path) + ": " + error.message());
    }
    if (std::filesystem::is_directory(status)) {
        throw pipeline_error(quoted(path) + " is a directory, not a PDF file");
    }
    // Pipes and devices end here, before fopen, which could wait on a pipe that nobody writes to.
    if (!std::filesystem::is_regular_file(status)) {
        throw pipeline_error(quoted(path) + " is not a regular file");
    }
}

file_handle open_for_reading(const std::string& path) {
    check_regular_file(path);
    file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) throw_cannot_read(path, errno);
    return file;
}

// The whole file at `path`, read in one go; the file is closed on every path.
std::string read_whole_file(const std::string& path) {
    const file_handle file = open_for_reading(path);
    std::string content;
    std::error_code error;
    // Only a hint for the reservation: the loop below reads to the real end even if the size is
    // unknown or changes meanwhile.
    const auto expected_size = std::filesystem::file_size(path, error);
    if (!error && expected_size < static_cast<std::uintmax_t>(INT_MAX)) {
        content.reserve(static_cast<std::size_t>(expected_size));
    }
    char buffer[1 << 16];
    while (true) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, got);
        // Checked after each chunk, so a file that keeps growing is stopped at most one buffer
        // past the limit. The limit is INT_MAX because poppler takes the length as an int.
        if (content.size() > static_cast<std::size_t>(INT_MAX)) {
            throw pipeline_error(quoted(path) + " is too large to read (over 2 GB)");
        }
        // A short read means the end or an error; ferror below tells which.
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) throw_cannot_read(path, errno);
    return content;
}

// `head` is the start of a file of `size` bytes.
void check_looks_like_pdf(std::string_view head, std::uintmax_t size, const std::string& name) {
    // `head` and `size` are separate because check_pdf_file has only the first kilobyte at hand,
    // while the byte reader passes everything.
    if (head.empty()) {
        throw pipeline_error(quoted(name) + " is not a PDF (the file is empty)");
    }
    // The header must lie wholly inside the limit, so it can start at offset 1019 at the latest.
    if (head.substr(0, header_search_limit).find(pdf_header) == std::string_view::npos) {
        throw pipeline_error(quoted(name) + " is not a PDF (it does not start with %PDF-)");
    }
    if (size > static_cast<std::uintmax_t>(INT_MAX)) {
        throw pipeline_error(quoted(name) + " is too large to read (over 2 GB)");
    }
}

std::unique_ptr<poppler::document> open_document(std::string_view content,
                                                 const std::string& name) {
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
    // poppler reads from these bytes in place and does not own them. The cast holds because
    // check_looks_like_pdf has already refused sizes above INT_MAX.
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        content.data(), static_cast<int>(content.size())));
    if (!document) {
        throw pipeline_error(quoted(name) + " is damaged and could not be read");
    }
    if (document->is_locked()) {
        throw pipeline_error(quoted(name) + " is encrypted and needs a password");
    }
    return document;
}

// The text of page `index` in reading order; "" for a page poppler cannot load.
std::string page_text(const poppler::document& document, int index) {
    // create_page hands over ownership, hence the unique_ptr.
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return {};
    // An empty rectangle stands for the whole page.
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

// Longer documents are read in two page ranges at once, each range with its
// own poppler document over the same bytes; the texts are identical to
// reading page after page.
constexpr int pages_worth_two_threads = 50;

// The texts of pages [first, last) into `texts`; a page without words stays "".
void extract_range(const poppler::document& document, int first, int last, std::vector<std::string>& texts) {
    // Two threads may run this on the same `texts`: their ranges do not overlap and the vector
    // already has its full size, so no element is shared or moved.
    for (int index = first; index < last; ++index) {
        std::string text = page_text(document, index);
        // A page without words contributes "" (poppler gives a lone form feed).
        if (count_words(text) != 0) texts[static_cast<std::size_t>(index)] = std::move(text);
    }
}

pdf_text_result extract_pages(const poppler::document& document, std::string_view content,
                              const std::string& name) {
    pdf_text_result result;
    result.page_count = document.pages();
    // A negative count would wrap to a huge vector size.
    const int pages = std::max(result.page_count, 0);
    std::vector<std::string> texts(static_cast<std::size_t>(pages));
    const bool two_ranges = pages > pages_worth_two_threads && std::thread::hardware_concurrency() > 1;
    // 50 pages are read in one range; 51 are split at 25 into [0, 25) and [25, 51).
    const int split = two_ranges ? pages / 2 : pages;
    // Declared outside the block so that it outlives the thread that writes to it.
    std::exception_ptr second_failure;
    {
        std::jthread second;  // joined before `texts` is read, also when the first range throws
        if (two_ranges) {
            second = std::jthread([&] {
                try {
                    // The second document is a temporary that lives until extract_range returns.
                    extract_range(*open_document(content, name), split, pages, texts);
                } catch (...) {
                    // An exception that left the thread's function would end the program, so it is
                    // carried over to the calling thread.
                    second_failure = std::current_exception();
                }
            });
        }
        extract_range(document, 0, split, texts);
    }
    // Read only after the join. If the first range throws, its exception leaves the function and
    // this one is dropped.
    if (second_failure) std::rethrow_exception(second_failure);
    for (int index = 0; index < pages; ++index) {
        // Empty pages keep their separator: "a", "" and "b" give "a  b" with two spaces, and one
        // page without text.
        if (index > 0) result.text.push_back(' ');
        const std::string& text = texts[static_cast<std::size_t>(index)];
        if (text.empty()) ++result.pages_without_text;
        result.text += text;
    }
    return result;
}

}  // namespace

void check_pdf_file(const std::string& file_path) {
    const file_handle file = open_for_reading(file_path);
    char head[header_search_limit];
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    // Comes before the content check, since a failed read could otherwise pass for an empty file.
    if (std::ferror(file.get())) throw_cannot_read(file_path, errno);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file_path, error);
    // Without a known size, the bytes just read stand in, and they are always below the size
    // limit.
    check_looks_like_pdf(std::string_view(head, got), error ? got : size, file_path);
}

pdf_text_result read_pdf_text_from_bytes(std::string_view file_content, const std::string& name) {
    check_looks_like_pdf(file_content, file_content.size(), name);
    pdf_text_result result;
    try {
        const auto document = open_document(file_content, name);
        result = extract_pages(*document, file_content, name);
    } catch (const pipeline_error&) {
        // These already carry their final message, so they must not be wrapped by the handlers
        // below.
        throw;
    } catch (const std::bad_alloc&) {
        throw pipeline_error(quoted(name) + " made the PDF reader fail (out of memory); it is probably damaged");
    } catch (const std::exception& error) {  // anything else poppler lets through
        throw pipeline_error(quoted(name) + " is damaged and could not be read (" + error.what() + ")");
    }
    // Must precede the next check: with no pages both counts are 0, and the file would be reported
    // as a scan.
    if (result.page_count == 0) {
        throw pipeline_error(quoted(name) + " has no extractable text — it has no pages (the file may be damaged)");
    }
    // One page with words is enough to accept the document; the caller can see the gaps in
    // pages_without_text.
    if (result.pages_without_text == result.page_count) {
        throw pipeline_error(quoted(name) +
                             " has no extractable text — it may be a scanned image without a "
                             "text layer, or blank pages");
    }
    return result;
}

pdf_text_result read_pdf_text_in_process(const std::string& file_path) {
    // Held here until the reading is over, because the documents refer to these bytes.
    const std::string content = read_whole_file(file_path);
    return read_pdf_text_from_bytes(content, file_path);
}

pdf_text_result read_pdf_text(const std::string& file_path, const pdf_reader_settings& settings) {
    // A missing file or one that is no PDF is reported here, before a helper is looked for or
    // started.
    check_pdf_file(file_path);
    std::vector<std::string> command = settings.helper_command;
    // A command from the settings wins over the helper beside the program.
    if (command.empty()) {
        const std::string helper = pdf_text_helper_beside_program();
        // The deadline from the settings has no effect on this way.
        if (helper.empty()) return read_pdf_text_in_process(file_path);
        command.push_back(helper);
    }
    return read_pdf_text_in_child(file_path, command, settings.deadline);
}

std::string extract_text_from_local_pdf(const std::string& file_path) {
    return read_pdf_text(file_path).text;
}

std::string extract_text_from_pdf(std::string_view file_content) {
    // The bytes have no path, so errors call them "PDF data".
    return read_pdf_text_from_bytes(file_content, "PDF data").text;
}

}  // namespace velloquin
