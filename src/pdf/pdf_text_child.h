#pragma once
// Reading a PDF in a child process: velloquin-pdf-text, or another command
// that answers the same way (see pdf_text_frame.h).

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_text.h"

namespace velloquin {

// The path of velloquin-pdf-text beside the running executable or in its
// installed place (see locate_helper_program); "" when it is in neither (a
// program of a library user).
std::string locate_pdf_text_helper();

// The arguments after the reader's command: "--ocr=LANGUAGES" when OCR is
// on, then the PDF's path.
std::vector<std::string> pdf_reader_arguments(const std::string& file_path, const ocr_settings& ocr);

// Runs `command` with pdf_reader_arguments added and turns its answer into
// the result; the reader's progress reports go to settings.ocr_progress.
// Throws one run_error naming `file_path` when the reader reports an error,
// is still busy at the deadline (it is killed), crashes, runs out of memory
// or cannot be started. The deadline is settings.deadline, grown by
// settings.ocr_time_per_page for each page the reader says OCR will read.
// When settings.cancelled turns true the reader is killed and reaped, and
// run_cancelled is thrown. settings.helper_command is not looked at.
pdf_text_result read_pdf_text_in_child(const std::string& file_path, const std::vector<std::string>& command,
                                       const pdf_reader_settings& settings);

// The one-line error for a reader that ended with wait status `status`
// without a usable answer ("" when the status is a plain exit 0).
std::string describe_reader_failure(const std::string& file_path, int status);

}  // namespace velloquin
