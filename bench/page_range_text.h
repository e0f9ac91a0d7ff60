#pragma once
// PDF text extracted on several threads, each with its own poppler document
// over the same bytes and its own range of pages. Joined exactly as the
// program joins page texts, so the result can be compared with read_pdf_text.

#include <string>
#include <string_view>

namespace velloquin::bench {

struct page_range_result {
    std::string text;
    // CPU time of the busiest thread: the wall time the extraction would take
    // with a free core for every thread.
    double longest_thread_cpu_seconds = 0;
};

// The text of the PDF `content` with the pages split into `threads`
// consecutive ranges. Throws std::runtime_error if poppler cannot open it.
page_range_result page_range_text(std::string_view content, int threads);

}  // namespace velloquin::bench
