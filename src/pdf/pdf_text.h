#pragma once
// Text extraction from PDF files: poppler-cpp, run in a process of its own.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ocr_settings.h"

namespace velloquin {

struct pdf_text_result {
    std::string text;  // page texts in page order, joined by one space
    int page_count = 0;
    int pages_without_text = 0;  // pages without a word, after OCR
    int pages_read_by_ocr = 0;   // pages whose text came from OCR
    // Where each page's text starts in `text`, one offset per page, page 1
    // first; empty when the pages are not known apart (see page_starts.h).
    std::vector<std::size_t> page_starts = {};
};

// How read_pdf_text runs the PDF reader. A hostile file can keep poppler
// busy for minutes or exhaust memory, and poppler cannot be interrupted:
// the reader runs as a child process, killed when the deadline passes.
struct pdf_reader_settings {
    // The helper program and any leading arguments; the PDF's path is added
    // last. Empty: velloquin-pdf-text beside the running executable.
    std::vector<std::string> helper_command;
    // Generous enough for a 1000-page paper on a slow machine.
    std::chrono::milliseconds deadline = std::chrono::seconds(120);
    // When given and it turns true, the reader is killed and run_cancelled thrown.
    const std::atomic<bool>* cancelled = nullptr;
    // Pages without a text layer are read by OCR when ocr.enabled.
    ocr_settings ocr{};
    // Once the reader knows how many pages OCR will read, the deadline grows
    // by this much per page, to at most longest_deadline in all.
    std::chrono::milliseconds ocr_time_per_page = std::chrono::seconds(15);
    std::chrono::milliseconds longest_deadline = std::chrono::hours(1);
    // Called as OCR goes on: `done` of `total` pages read (0 when it starts).
    std::function<void(int done, int total)> ocr_progress{};
};

// Reads the PDF at `file_path` in a child process (see pdf_reader_settings).
// Throws run_error naming the file and the reason (missing, unreadable,
// not a PDF, encrypted, damaged, too slow to read, crashed the reader).
pdf_text_result read_pdf_text(const std::string& file_path, const pdf_reader_settings& settings = {});

// The same for a file that check_pdf_file has already passed.
pdf_text_result read_checked_pdf_text(const std::string& file_path, const pdf_reader_settings& settings);

}  // namespace velloquin
