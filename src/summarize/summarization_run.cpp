/*
 * Takes a paper from its path to a delivered essay: checks, reading, chunking, chunk summaries
 * merged into one text, a pause, the final request, then reporting, recording and delivery. The
 * order matters: cheap refusals come before the record is begun, and the request ceiling is
 * checked before anything is sent. Failures and cancellation leave as exceptions, so later steps
 * are skipped. The public entry point wraps the observer to gather rate-limit waits and passes the
 * rest of the work to summarize_paper.
 */
#include "summarize/summarization_run.h"

#include <memory>
#include <optional>
#include <thread>

#include "base/run_error.h"
#include "config/api_key_check.h"
#include "figures/paper_figures.h"
#include "pdf/page_starts.h"
#include "pdf/pdf_file.h"
#include "pdf/pdf_text.h"
#include "summarize/chunk_prefetcher.h"
#include "summarize/paper_reading.h"
#include "summarize/rate_limit_holds.h"
#include "summarize/request_ceiling.h"
#include "summarize/rolling_merge.h"
#include "summarize/summarization_requests.h"
#include "text/text_preparation.h"

namespace velloquin {

const char* const status_extracting = "Status: Extracting text from PDF...";
const char* const status_preparing = "Status: Preparing text...";
const char* const status_summarizing = "Status: Summarizing...";
const char* const status_finalizing = "Status: Finalizing.  This may take just a moment...";
const char* const status_done = "Status: Done!";

std::string ocr_status(int page, int pages) {
    return "Status: Reading page " + std::to_string(page) + " of " + std::to_string(pages) + " (OCR)...";
}

namespace {

// Pages read by OCR: the user is told, since such text may hold misread words.
void tell_about_pages_read_by_ocr(const pdf_text_result& pdf, const run_observer& observer) {
    if (pdf.pages_read_by_ocr == 0) return;
    notify(observer.notice, "warning: " + std::to_string(pdf.pages_read_by_ocr) + " of " +
                                std::to_string(pdf.page_count) + " pages were read by OCR");
}

// More than a fifth of the pages without text: the essay will miss parts.
void warn_about_pages_without_text(const pdf_text_result& pdf, const std::string& input_path,
                                   const run_observer& observer) {
    // Multiplying avoids rounding a fifth of the pages. Of 12 pages, 2 without text give 10 and
    // stay silent, 3 give 15 and warn; exactly a fifth, such as 2 of 10, stays silent too.
    if (pdf.pages_without_text * 5 <= pdf.page_count) return;
    notify(observer.notice, "warning: " + std::to_string(pdf.pages_without_text) + " of " +
                                std::to_string(pdf.page_count) + " pages of \"" + input_path +
                                "\" have no extractable text; the summary will miss them");
}

// Cancellation is polled: between steps the flag takes effect only where this is called, so a new
// long step needs its own call.
void stop_if_cancelled(const run_options& options) {
    if (options.cancelled != nullptr && options.cancelled->load()) throw run_cancelled();
}

// With concurrent_requests above 1, chunk requests are sent ahead of the merge
// and their answers taken in chunk order, so that the merge, the condensing
// requests, the character-count lines and the progress are exactly those of
// one request at a time.
class chunk_summaries {
public:
    chunk_summaries(run_requests& requests, const std::vector<std::string>& chunks, const run_observer& observer,
                    const std::atomic<bool>* cancelled, const prompt_set& prompts)
        : requests_(requests), observer_(observer), cancelled_(cancelled), prompts_(prompts) {
        const auto width = static_cast<std::size_t>(requests.settings().concurrent_requests);
        // One request at a time, or a single chunk, leaves nothing to send ahead; prefetch_ then
        // stays null and each call sends its own request.
        if (width <= 1 || chunks.size() <= 1) return;
        // The callback holds references to the requests, chunks, observer and prompts, so all of
        // them must outlive this object. It uses the prefetcher's own flag rather than the run's,
        // which lets the prefetcher abandon requests in flight. The trace line is left out here
        // because requests may start before the merge reaches their chunk.
        prefetch_ = std::make_unique<chunk_prefetcher>(
            chunks.size(), width,
            [&requests, &chunks, &observer, &prompts](std::size_t index, const std::atomic<bool>& in_flight_cancelled) {
                return requests.summary(chunk_request(requests.settings(), chunks[index], prompts),
                                        summary_step::chunk(index, chunks.size()).name(), observer,
                                        &in_flight_cancelled);
            },
            cancelled);
    }

    std::string operator()(const std::string& text, const summary_step& step) {
        // A condensing text exists only once the merge has collected it, so it cannot be sent
        // ahead and goes out directly even when prefetching is on.
        if (!prefetch_ || step.is_condensing()) {
            return summarize_chunk(requests_, text, observer_, step.name(), cancelled_, prompts_);
        }
        // Told when the merge asks for the chunk, which keeps the lines in chunk order whatever
        // order the answers arrive in. The answer is found by step.index, so `text` must be the
        // chunk at that index.
        notify(observer_.trace, std::to_string(count_code_points(text)));
        return prefetch_->take(step.index);
    }

private:
    run_requests& requests_;
    const run_observer& observer_;
    const std::atomic<bool>* cancelled_;
    const prompt_set& prompts_;
    std::unique_ptr<chunk_prefetcher> prefetch_;  // cancels what is in flight when the run ends
};

std::unique_ptr<run_record> begin_record(const std::string& input_path, const run_observer& observer,
                                         const run_options& options) {
    // A null record is a normal state: run_requests then neither looks up nor stores, and the
    // essay is not recorded.
    if (options.store == nullptr) return nullptr;
    return options.store->begin_run(input_path,
                                    [&observer](const std::string& line) { notify(observer.notice, line); });
}

void report_reuse(const run_requests& requests, const run_observer& observer) {
    if (requests.reused() == 0) return;
    notify(observer.notice, "reused " + std::to_string(requests.reused()) + " of " +
                                std::to_string(requests.summaries()) + " summaries");
}

// The pause before the final request, cut short by a cancel.
void pause_before_final(const run_options& options) {
    constexpr std::chrono::milliseconds step{50};
    auto left = options.final_pause;
    while (left.count() > 0) {
        stop_if_cancelled(options);
        // Sleeping in short slices bounds how long a cancel goes unnoticed: 500 ms is ten slices,
        // 120 ms is 50, 50 and 20. The check after the loop catches a cancel during the last
        // slice, and also one that comes with a pause of zero.
        const auto slice = std::min(left, step);
        std::this_thread::sleep_for(slice);
        left -= slice;
    }
    stop_if_cancelled(options);
}

std::string summarize_paper(const std::string& input_path, essay_sink* sink, chat_client& client,
                            const run_observer& observer, const run_options& options) {
    if (!options.prompts.notice.empty()) notify(observer.notice, "warning: " + options.prompts.notice);
    notify(observer.status, status_extracting);
    if (const auto missing = missing_api_key(client.settings())) throw run_error(*missing);
    if (input_path.empty()) throw run_error("no file selected");
    check_pdf_file(input_path);                    // a paper the reader would refuse never reaches the store
    if (sink != nullptr) sink->check(input_path);  // nor is one read whose essay could not be written

    // Begun before reading, because read_paper is given the record as well. It is declared ahead
    // of `requests`, which keeps a bare pointer to it and is therefore destroyed first.
    const std::unique_ptr<run_record> record = begin_record(input_path, observer, options);
    const pdf_text_result pdf = read_paper(input_path, record.get(), observer, options);
    tell_about_pages_read_by_ocr(pdf, observer);
    warn_about_pages_without_text(pdf, input_path, observer);
    std::optional<paper_figures> figures;  // indexed once, before any request
    if (options.figures_check) figures.emplace(page_texts(pdf));

    stop_if_cancelled(options);
    notify(observer.status, status_preparing);
    const std::vector<std::string> chunks = prepare_chunks(pdf.text, options.max_words);
    // Needs the number of chunks, so it can only come after preparation, yet it must stay ahead of
    // the chunk summaries, which may start sending as soon as they are constructed.
    check_request_ceiling(input_path, chunks.size(), client.settings(), options.max_words, options.max_requests,
                          options.max_requests_option);
    run_requests requests(client, record.get(), options.reuse_summaries);

    notify(observer.status, status_summarizing);
    std::string concatenated_summaries;
    {
        // The inner scope destroys the prefetcher before the reuse counts are read and the final
        // request goes out. chunk_summaries owns a unique_ptr and cannot be copied, so the lambda
        // below refers to it instead.
        chunk_summaries summaries(requests, chunks, observer, options.cancelled, options.prompts);
        concatenated_summaries = iterative_summarization(
            chunks, observer.progress,
            [&summaries](const std::string& text, const summary_step& step) { return summaries(text, step); },
            options.max_words);
    }
    report_reuse(requests, observer);

    // The pause spaces the final request from the chunk requests; a run that
    // took every summary from the store has sent none.
    if (requests.reused() == 0 || requests.reused() < requests.summaries()) pause_before_final(options);
    stop_if_cancelled(options);

    notify(observer.status, status_finalizing);
    const std::string essay =
        summarize_final(requests, concatenated_summaries, observer, options.cancelled, options.prompts, options.stream);
    // The last look at the flag: from here on a cancel no longer stops the run, and the finished
    // essay is reported, recorded and delivered.
    stop_if_cancelled(options);

    notify(observer.status, status_done);
    notify(observer.essay, essay);
    std::optional<std::vector<checked_figure>> check;
    if (figures) {
        check = check_figures(essay, *figures);
        notify(observer.figures, *check);
    }
    // `check` stays empty when the figures check is off, which differs from a check that found no
    // figures. Recording precedes delivery, so a sink that throws leaves the essay already in the
    // record.
    if (record) record->record_essay({essay, client.settings().chunk_model, client.settings().final_model, check});
    if (sink != nullptr) sink->deliver(essay);
    return essay;
}

}  // namespace

std::string run_summarization(const std::string& input_path, essay_sink* sink, chat_client& client,
                              const run_observer& observer, const run_options& options) {
    // The requests held for the rate limit, several at once, are told as one wait.
    rate_limit_holds holds(observer.rate_limit_wait);
    // The observer is const, so a copy carries the two replaced callbacks; hold callbacks set by
    // the caller are not called during the run. Both refer to `holds`, which is declared first and
    // so outlives the copy.
    run_observer held = observer;
    held.rate_limit_hold = [&holds](std::chrono::milliseconds left) { holds.holding(left); };
    held.rate_limit_hold_ended = [&holds] { holds.released(); };
    return summarize_paper(input_path, sink, client, held, options);
}

}  // namespace velloquin
