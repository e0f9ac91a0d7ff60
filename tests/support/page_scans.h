#pragma once
// Scanned pages for the OCR tests and benchmarks: text pages drawn by poppler
// into grey pixels and stored as images, with no text layer left.

#include <string>
#include <string_view>

#include "support/pdf_maker.h"

namespace velloquin::testing {

// The page make_pdf({text}) makes, drawn in 8-bit grey at `resolution` dpi.
scanned_page scan_of_text(const std::string& text, double resolution = 300);

// Every page of the PDF `pdf` drawn in grey at `resolution` dpi, as the
// pages of an image-only PDF.
std::string scanned_copy(std::string_view pdf, double resolution = 300);

}  // namespace velloquin::testing
