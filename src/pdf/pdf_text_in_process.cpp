#include "pdf/pdf_text_in_process.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "pdf/ocr_languages.h"
#include "pdf/pdf_file.h"
#include "text/text_preparation.h"

namespace velloquin {
namespace {

// poppler reports every oddity of a damaged file on standard error; the one
// line the user sees comes from our own error instead.
void ignore_poppler_message(const std::string& /*message*/, void* /*closure*/) {}

// Several threads open documents at once: poppler's message function is set
// before, in read_pdf_text_from_bytes.
std::unique_ptr<poppler::document> open_document(std::string_view content, const std::string& name) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(content.data(), static_cast<int>(content.size())));
    if (!document) {
        throw run_error(in_quotes(name) + " is damaged and could not be read");
    }
    if (document->is_locked()) {
        throw run_error(in_quotes(name) + " is encrypted and needs a password");
    }
    return document;
}

// The text of page `index` in reading order; "" for a page poppler cannot load.
std::string page_text(const poppler::document& document, int index) {
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return {};
    const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

// Longer documents are read in two page ranges at once, each range with its
// own poppler document over the same bytes; the texts are identical to
// reading page after page.
constexpr int pages_worth_two_threads = 50;

// The texts of pages [first, last) into `texts`; a page without words stays "".
void extract_range(const poppler::document& document, int first, int last, std::vector<std::string>& texts) {
    for (int index = first; index < last; ++index) {
        std::string text = page_text(document, index);
        // A page without words contributes "" (poppler gives a lone form feed).
        if (count_words(text) != 0) texts[static_cast<std::size_t>(index)] = std::move(text);
    }
}

// The text of every page in order; a page without words is "".
std::vector<std::string> extract_pages(const poppler::document& document, std::string_view content,
                                       const std::string& name) {
    const int pages = std::max(document.pages(), 0);
    std::vector<std::string> texts(static_cast<std::size_t>(pages));
    const bool two_ranges = pages > pages_worth_two_threads && std::thread::hardware_concurrency() > 1;
    const int split = two_ranges ? pages / 2 : pages;
    std::exception_ptr second_failure;
    {
        std::jthread second;  // joined before `texts` is read, also when the first range throws
        if (two_ranges) {
            second = std::jthread([&] {
                try {
                    extract_range(*open_document(content, name), split, pages, texts);
                } catch (...) {
                    second_failure = std::current_exception();
                }
            });
        }
        extract_range(document, 0, split, texts);
    }
    if (second_failure) std::rethrow_exception(second_failure);
    return texts;
}

// The pages without words, read by OCR in their places; returns how many got text.
int read_pages_without_text(std::string_view content, const std::string& name, std::vector<std::string>& texts,
                            const ocr_request& ocr) {
    std::vector<int> empty_pages;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (texts[index].empty()) empty_pages.push_back(static_cast<int>(index));
    }
    return read_scanned_pages([&] { return open_document(content, name); }, empty_pages, texts, ocr);
}

// The page texts joined by one space, where each starts, and the counts.
pdf_text_result joined_pages(const std::vector<std::string>& texts) {
    pdf_text_result result;
    result.page_count = static_cast<int>(texts.size());
    result.page_starts.reserve(texts.size());
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0) result.text.push_back(' ');
        if (texts[index].empty()) ++result.pages_without_text;
        result.page_starts.push_back(result.text.size());
        result.text += texts[index];
    }
    return result;
}

}  // namespace

pdf_text_result read_pdf_text_from_bytes(std::string_view file_content, const std::string& name,
                                         const ocr_request& ocr) {
    check_looks_like_pdf(file_content, file_content.size(), name);
    if (!ocr.languages.empty()) check_ocr_languages(ocr.languages);
    pdf_text_result result;
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
    try {
        const auto document = open_document(file_content, name);
        std::vector<std::string> texts = extract_pages(*document, file_content, name);
        const int read_by_ocr = ocr.languages.empty() ? 0 : read_pages_without_text(file_content, name, texts, ocr);
        result = joined_pages(texts);
        result.pages_read_by_ocr = read_by_ocr;
    } catch (const run_error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw run_error(in_quotes(name) + " made the PDF reader fail (out of memory); it is probably damaged");
    } catch (const std::exception& error) {  // anything else poppler lets through
        throw run_error(in_quotes(name) + " is damaged and could not be read (" + error.what() + ")");
    }
    if (result.page_count == 0) {
        throw run_error(in_quotes(name) + " has no extractable text — it has no pages (the file may be damaged)");
    }
    if (result.pages_without_text == result.page_count) {
        throw run_error(in_quotes(name) +
                        " has no extractable text — it may be a scanned image without a "
                        "text layer, or blank pages");
    }
    return result;
}

pdf_text_result read_pdf_text_in_process(const std::string& file_path, const ocr_request& ocr) {
    const std::string content = read_whole_file(file_path);
    return read_pdf_text_from_bytes(content, file_path, ocr);
}

}  // namespace velloquin
