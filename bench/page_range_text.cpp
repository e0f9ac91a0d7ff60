/*
 * Extracts the text of a PDF on several threads by cutting its pages into consecutive ranges. The
 * calling thread opens the document, learns the page count and reads the first range itself, while
 * each worker opens its own document over the same bytes. Texts, failures and CPU times go into
 * vectors sized before the workers start, where each thread writes only its own slots, so no lock
 * is needed. The workers are joined before those slots are read.
 */
#include "page_range_text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <time.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "text/text_preparation.h"

namespace velloquin::bench {
namespace {

void ignore_poppler_message(const std::string& /*message*/, void* /*closure*/) {}

std::unique_ptr<poppler::document> open_document(std::string_view content) {
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(content.data(), static_cast<int>(content.size())));
    // A locked document loads but still wants a password, so it counts as one that cannot be
    // opened.
    if (!document || document->is_locked()) throw std::runtime_error("poppler cannot open the PDF");
    return document;
}

// Texts of pages [first, last) in reading order; a page without words gives "".
void extract_range(const poppler::document& document, int first, int last, std::vector<std::string>& texts) {
    for (int index = first; index < last; ++index) {
        const std::unique_ptr<poppler::page> page(document.create_page(index));
        // The slot of a page that cannot be created stays empty, so later pages keep their places.
        if (!page) continue;
        const poppler::byte_array utf8 =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        std::string text(utf8.begin(), utf8.end());
        if (count_words(text) != 0) texts[static_cast<std::size_t>(index)] = std::move(text);
    }
}

// CPU time of the calling thread so far.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

page_range_result page_range_text(std::string_view content, int threads) {
    const double main_start = thread_cpu_seconds();
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
    // The first range is read here with the document that told the page count.
    const auto document = open_document(content);
    const int pages = document->pages();
    std::vector<std::string> texts(static_cast<std::size_t>(pages));
    std::vector<std::thread> workers;
    // An exception that left a thread's function would end the process, so each thread parks its
    // own here for the caller to rethrow.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
    std::vector<double> cpu(static_cast<std::size_t>(threads));
    for (int t = 1; t < threads; ++t) {
        // Rounding down on both ends leaves no gap or overlap: 10 pages on 4 threads give [0,2),
        // [2,5), [5,7) and [7,10). With fewer pages than threads some ranges are empty.
        const int first = pages * t / threads;
        const int last = pages * (t + 1) / threads;
        workers.emplace_back([&texts, &failures, &cpu, content, t, first, last] {
            const double start = thread_cpu_seconds();
            try {
                extract_range(*open_document(content), first, last, texts);
            } catch (...) {
                failures[static_cast<std::size_t>(t)] = std::current_exception();
            }
            cpu[static_cast<std::size_t>(t)] = thread_cpu_seconds() - start;
        });
    }
    // Caught here as well, because leaving before the joins would destroy running threads and
    // terminate the program.
    try {
        extract_range(*document, 0, pages / threads, texts);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    cpu[0] = thread_cpu_seconds() - main_start;
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    page_range_result result;
    for (int index = 0; index < pages; ++index) {
        if (index > 0) result.text.push_back(' ');
        result.text += texts[static_cast<std::size_t>(index)];
    }
    result.longest_thread_cpu_seconds = *std::max_element(cpu.begin(), cpu.end());
    return result;
}

}  // namespace velloquin::bench
