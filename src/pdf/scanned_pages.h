#pragma once
// Reading the pages that have no text layer by OCR, on several threads.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace poppler {
class document;
}

namespace velloquin {

// How pages without a text layer are read.
struct ocr_request {
    std::string languages;  // Tesseract codes joined by '+'; empty: no OCR
    // Called as pages are read: `done` of `total` (0 when OCR starts), from
    // one thread at a time.
    std::function<void(int done, int total)> progress;
};

// The most threads that read pages at once, whatever the cores.
inline constexpr int most_ocr_threads = 8;

// The reader's address space for each OCR thread: a Tesseract instance, a
// page image of up to 36 million pixels and Tesseract's copies of it, the
// thread's stack and its malloc arena.
inline constexpr std::size_t ocr_thread_address_space = std::size_t{512} << 20;

// Threads that read pages at once: the cores this process may run on, at
// most most_ocr_threads.
int ocr_thread_count();

// Reads pages `indexes` of a document by OCR in `request.languages`, each
// text into texts[index]; a page where OCR finds no word (or that cannot be
// drawn or read) stays "". Every thread reads through a document of its own
// from `open_document` and a Tesseract instance of its own. Returns how many
// pages got text. Throws run_error when Tesseract cannot load the languages.
int read_scanned_pages(const std::function<std::unique_ptr<poppler::document>()>& open_document,
                       const std::vector<int>& indexes, std::vector<std::string>& texts, const ocr_request& request);

}  // namespace velloquin
