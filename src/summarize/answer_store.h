#pragma once
// Where the answers of a run are kept for later: every answer the service
// gives is recorded as it arrives, a repeated run takes the summaries it
// already paid for, and every finished essay is kept. The front end chooses
// the store (the journal) and hands it to the run; the run only knows this
// interface. The store also keeps the text read from each paper, so that a
// repeated run need not read the paper again. Neither interface throws: a store that fails says so once
// through the run's notice and goes quiet.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure_check.h"
#include "pdf/pdf_text.h"
#include "service/chat_answer.h"

namespace velloquin {

// One answered request. The request is identified by the address it goes to
// (chat_completions_url) and its exact body (chat_request_body).
struct answered_request {
    std::string url;
    std::string body;
    std::string model;
    std::string content;
    chat_usage usage;
};

struct finished_essay {
    std::string essay;
    std::string chunk_model;
    std::string final_model;
    // Its figures held against the paper; none when the check was off.
    std::optional<std::vector<checked_figure>> figures = std::nullopt;
};

// What one run reads from and adds to the store. Called from several threads
// at once when chunk requests are sent ahead.
class run_record {
public:
    virtual ~run_record() = default;

    // The answer recorded earlier for exactly this request, if any.
    virtual std::optional<std::string> stored_answer(const std::string& url, const std::string& body) = 0;
    virtual void record_answer(const answered_request& answer) = 0;
    virtual void record_essay(const finished_essay& essay) = 0;

    // What was read earlier from a paper with the same bytes as this run's
    // and the same `reading` (what else decides the text: see
    // paper_reading_key), if any.
    virtual std::optional<pdf_text_result> stored_text(const std::string& reading) = 0;
    virtual void record_text(const std::string& reading, const pdf_text_result& text) = 0;
};

class answer_store {
public:
    virtual ~answer_store() = default;

    // Starts the record of a run on `paper_path` (a file check_pdf_file has
    // passed); the paper's bytes identify it.
    // Null when the store cannot be used; `notice` has then had one line
    // naming the store and the reason, and the run goes on without it. Later
    // faults of the record are reported the same way.
    virtual std::unique_ptr<run_record> begin_run(const std::string& paper_path,
                                                  std::function<void(const std::string&)> notice) = 0;
};

}  // namespace velloquin
