#pragma once
// Text extraction from PDF files with poppler-cpp.

#include <string>
#include <string_view>

namespace velloquin {

struct pdf_text_result {
    std::string text;                    // page texts in page order, joined by one space
    int page_count = 0;
    int pages_without_text = 0;
};

// Reads the PDF at `file_path`. Throws pipeline_error naming the file and the
// reason (missing, unreadable, not a PDF, encrypted, damaged).
pdf_text_result read_pdf_text(const std::string& file_path);

// The text of the PDF whose bytes are `file_content`; `name` is used in errors.
pdf_text_result read_pdf_text_from_bytes(std::string_view file_content, const std::string& name);

// Convenience forms returning the text alone.
std::string extract_text_from_local_pdf(const std::string& file_path);
std::string extract_text_from_pdf(std::string_view file_content);

}  // namespace velloquin
