#pragma once
// What velloquin-pdf-text writes on its standard output, and how the program
// that started it reads that back. One frame per run:
//
//   velloquin-pdf-text 1 text PAGES PAGES_WITHOUT_TEXT BYTES\n<BYTES of text>
//   velloquin-pdf-text 1 error BYTES\n<BYTES of the one-line error message>

#include <optional>
#include <string>
#include <string_view>

#include "pdf_text.h"

namespace velloquin {

// The exit status of velloquin-pdf-text when memory ran out outside poppler
// (inside poppler it ends in an error frame or an abort).
inline constexpr int pdf_reader_out_of_memory_status = 3;

struct pdf_text_answer {
    bool succeeded = false;
    pdf_text_result result;  // when succeeded
    std::string error;       // the one-line message otherwise
};

std::string encode_pdf_text_frame(const pdf_text_result& result);
std::string encode_pdf_error_frame(std::string_view message);

// The answer in `frame`; nullopt when it is not exactly one whole frame.
std::optional<pdf_text_answer> decode_pdf_text_frame(std::string_view frame);

}  // namespace velloquin
