/*
 * Carries out one summarization job and reports it through signals. run() ties the observer's
 * callbacks to signals, converting text to QString where needed, and calls summarize(), which
 * reads the setup, builds the client and the optional file sink and does the work. Exceptions from
 * it end in run(), which emits spent and then one of done, stopped or failed.
 */
#include "window/run_worker.h"

#include <exception>
#include <memory>

#include "summarize/prompt_set.h"
#include "summarize/text_file_sink.h"

namespace velloquin {

run_setup_reader fixed_setup(run_setup fixed) {
    // Each call returns a fresh copy, so the options that summarize() sets do not carry over to a
    // later call.
    return [fixed = std::move(fixed)] { return fixed; };
}

// A job without a flag counts as not cancelled.
bool run_worker::cancel_requested() const { return job_.cancelled != nullptr && job_.cancelled->load(); }

// The settings as they are now, a client of their own, the run.
void run_worker::summarize(const run_observer& observer) {
    run_setup setup = job_.setup();
    run_options& options = setup.options;
    options.cancelled = job_.cancelled;
    options.prompts = load_prompt_set(setup.essay);
    chat_client client(setup.service, job_.hooks);
    std::unique_ptr<essay_sink> sink;
    if (!job_.output_path.empty()) sink = std::make_unique<text_file_sink>(job_.output_path);
    try {
        run_summarization(job_.paper_path, sink.get(), client, observer, options);
    } catch (...) {
        // The client is local and gone once the exception leaves, so its totals are saved here for
        // run() to emit as spent.
        totals_ = client.totals();
        throw;
    }
    totals_ = client.totals();
}

void run_worker::run() {
    run_observer observer;
    observer.status = [this](const std::string& text) { emit status_changed(QString::fromStdString(text)); };
    observer.progress = [this](double percent) { emit progress_changed(percent); };
    observer.trace = [this](const std::string& line) { emit trace(line); };
    observer.notice = [this](const std::string& line) { emit notice(line); };
    observer.retrying = [this](const retry_notice& waiting) { emit retrying(waiting); };
    observer.rate_limit_wait = [this](std::optional<std::chrono::milliseconds> longest) {
        emit rate_limit_wait(longest ? QString::fromStdString(describe_rate_limit_wait(*longest)) : QString());
    };
    // Kept as a std::string because offsets differ in a QString: "é" is two bytes in UTF-8 but one
    // UTF-16 unit there. The figures callback relies on the essay callback having filled it first.
    std::string essay_text;  // what the figures check's offsets count in
    observer.essay = [this, &essay_text](const std::string& essay) {
        essay_text = essay;
        emit essay_ready(QString::fromStdString(essay));
    };
    observer.figures = [this, &essay_text](const std::vector<checked_figure>& figures) {
        emit figures_checked(essay_text, figures);
    };
    observer.essay_piece = [this](const std::string& piece) { emit essay_piece(QString::fromStdString(piece)); };
    observer.essay_restart = [this] { emit essay_restart(); };
    try {
        summarize(observer);
        emit spent(totals_);
        emit done();
    } catch (const std::exception& e) {
        emit spent(totals_);
        // A cancel is a stop, also when it showed as another failure first.
        if (cancel_requested())
            emit stopped();
        else
            emit failed(e.what());
    } catch (...) {
        emit spent(totals_);
        if (cancel_requested())
            emit stopped();
        else
            emit failed("unexpected failure");
    }
}

}  // namespace velloquin
