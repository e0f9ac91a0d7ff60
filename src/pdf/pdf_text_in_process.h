#pragma once
// Reading PDF text with poppler-cpp in this process. The program itself reads
// through read_pdf_text (a child process); these are for that child, the
// fuzz targets and the tests.

#include <string>
#include <string_view>

#include "pdf/pdf_text.h"
#include "pdf/scanned_pages.h"

namespace velloquin {

// Reads the PDF at `file_path` in this process, with the errors of
// read_pdf_text except the time limit: a hostile file may take minutes here.
// With `ocr` languages, pages without a text layer are read by OCR; a
// language that is not installed is an error before any page is read.
pdf_text_result read_pdf_text_in_process(const std::string& file_path, const ocr_request& ocr = {});

// The text of the PDF whose bytes are `file_content`; `name` is used in errors.
pdf_text_result read_pdf_text_from_bytes(std::string_view file_content, const std::string& name,
                                         const ocr_request& ocr = {});

}  // namespace velloquin
