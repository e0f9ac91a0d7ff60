#include "pdf/scanned_pages.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "pdf/ocr_engine.h"
#include "pdf/ocr_languages.h"
#include "pdf/page_image.h"
#include "text/text_preparation.h"

namespace velloquin {
namespace {

// What the threads share: the next page to take, the count of pages done,
// and the first failure.
class shared_pages {
public:
    shared_pages(const std::vector<int>& indexes, const ocr_request& request) : indexes_(indexes), request_(request) {}

    // The next page to read, or -1 when none is left or a thread failed.
    int take() {
        const std::size_t next = next_++;
        return next < indexes_.size() && !failed_ ? indexes_[next] : -1;
    }

    void page_done(bool got_text) {
        const std::lock_guard lock(mutex_);
        pages_with_text_ += got_text ? 1 : 0;
        ++done_;
        if (request_.progress) request_.progress(done_, static_cast<int>(indexes_.size()));
    }

    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
        failed_ = true;
    }

    int finish() const {
        if (failure_) std::rethrow_exception(failure_);
        return pages_with_text_;
    }

private:
    const std::vector<int>& indexes_;
    const ocr_request& request_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    int done_ = 0;
    int pages_with_text_ = 0;
    std::exception_ptr failure_;
};

// A Tesseract instance made when the first page with something to read
// comes: a thread that gets only blank pages loads no language data.
class engine_on_demand {
public:
    engine_on_demand(const std::string& data, const std::string& languages) : data_(data), languages_(languages) {}

    ocr_engine& get() {
        if (!engine_) engine_.emplace(data_, languages_);
        return *engine_;
    }

private:
    const std::string& data_;
    const std::string& languages_;
    std::optional<ocr_engine> engine_;
};

// The text OCR finds on page `index`; "" when it finds no word, or when the
// page is blank, cannot be drawn or read (a hostile page must not cost the
// others). Throws run_error when Tesseract cannot load its languages.
std::string page_text_by_ocr(const poppler::document& document, int index, engine_on_demand& engine) {
    page_image image;
    try {
        const std::unique_ptr<poppler::page> page(document.create_page(index));
        if (!page) return {};
        image = draw_page_for_ocr(*page);
    } catch (const std::exception&) {
        return {};
    }
    if (is_blank(image)) return {};
    ocr_engine& reader = engine.get();
    try {
        std::string text = reader.read(image);
        return count_words(text) != 0 ? text : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

void read_pages(const std::function<std::unique_ptr<poppler::document>()>& open_document, const std::string& data,
                std::vector<std::string>& texts, shared_pages& pages, const ocr_request& request) {
    try {
        const std::unique_ptr<poppler::document> document = open_document();
        engine_on_demand engine(data, request.languages);
        for (int index = pages.take(); index >= 0; index = pages.take()) {
            std::string text = page_text_by_ocr(*document, index, engine);
            const bool got_text = !text.empty();
            texts[static_cast<std::size_t>(index)] = std::move(text);
            pages.page_done(got_text);
        }
    } catch (...) {
        pages.fail(std::current_exception());
    }
}

}  // namespace

int ocr_thread_count() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
    return std::clamp(cores, 1, most_ocr_threads);
}

int read_scanned_pages(const std::function<std::unique_ptr<poppler::document>()>& open_document,
                       const std::vector<int>& indexes, std::vector<std::string>& texts, const ocr_request& request) {
    if (indexes.empty()) return 0;
    if (request.progress) request.progress(0, static_cast<int>(indexes.size()));
    const std::string data = tessdata_folder();
    shared_pages pages(indexes, request);
    const int threads = std::min(ocr_thread_count(), static_cast<int>(indexes.size()));
    {
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i) {
            helpers.emplace_back([&] { read_pages(open_document, data, texts, pages, request); });
        }
        read_pages(open_document, data, texts, pages, request);
    }  // the helpers are joined here
    return pages.finish();
}

}  // namespace velloquin
