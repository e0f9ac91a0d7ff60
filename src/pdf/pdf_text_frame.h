#pragma once
// What velloquin-pdf-text writes on its standard output, and how the program
// that started it reads that back. One final frame per run:
//
//   velloquin-pdf-text 1 text PAGES PAGES_WITHOUT_TEXT PAGES_READ_BY_OCR STARTS BYTES\n<BYTES>
//   velloquin-pdf-text 1 error BYTES\n<BYTES of the one-line error message>
//
// where the BYTES of a text frame are STARTS bytes saying where each page's
// text starts in the text ("0,1520,3311": one offset per page, ascending),
// then the text. Two older text frames, without page starts, are still read:
//
//   velloquin-pdf-text 1 text PAGES PAGES_WITHOUT_TEXT BYTES\n<BYTES of text>
//   velloquin-pdf-text 1 text PAGES PAGES_WITHOUT_TEXT PAGES_READ_BY_OCR BYTES\n<BYTES of text>
//
// Before the final frame come any number of progress frames while OCR runs,
// DONE of TOTAL pages read:
//
//   velloquin-pdf-text 1 ocr DONE TOTAL 0\n

#include <optional>
#include <string>
#include <string_view>

#include "pdf/pdf_text.h"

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
std::string encode_ocr_progress_frame(int done, int total);

// The answer in `frame`; nullopt when it is not exactly one whole final frame.
std::optional<pdf_text_answer> decode_pdf_text_frame(std::string_view frame);

struct ocr_progress_report {
    int done = 0;
    int total = 0;
};

enum class frame_start {
    progress,    // a whole progress frame, taken off the front
    incomplete,  // too little so far to tell
    final,       // anything else: the final frame (or garbage) begins
};

// Looks at the start of what the reader has written so far; takes a whole
// progress frame off it into `report`.
frame_start take_ocr_progress_frame(std::string& received, ocr_progress_report& report);

}  // namespace velloquin
