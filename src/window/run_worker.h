#pragma once
// The summarization run of the window, on a thread of its own. The worker
// touches nothing of the window: what the run reports leaves it as signals,
// which the window receives queued on its own thread.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "config/essay_settings.h"
#include "figures/figure_check.h"
#include "service/chat_client.h"
#include "summarize/answer_store.h"
#include "summarize/summarization_run.h"

namespace velloquin {

// What a run is set up from: the settings as they are when "Summarize" is
// pressed.
struct run_setup {
    service_settings service;  // with the key from wherever it is kept
    run_options options;       // the ceiling, reuse, OCR, streaming, the store
    essay_settings essay;      // the prompts are read from these as the run starts
    // The run's journal, kept while it runs (options.store points at it);
    // null when options.store is the caller's own or none.
    std::shared_ptr<answer_store> store;
};

// Reads the setup afresh for each run, on the run's thread (it may wait on
// the disk or the keyring). A throw ends the run with that line as its cause.
using run_setup_reader = std::function<run_setup()>;

// A reader that always gives `fixed` (tests, benches).
run_setup_reader fixed_setup(run_setup fixed);

// What one run is given when it starts.
struct run_job {
    std::string paper_path;
    std::string output_path;  // empty: no output file
    run_setup_reader setup;
    client_hooks hooks;
    const std::atomic<bool>* cancelled = nullptr;  // the window's cancel flag
};

class run_worker final : public QObject {
    Q_OBJECT
public:
    explicit run_worker(run_job job) : job_(std::move(job)) {}

    // Reads the setup and runs the job on the calling thread, reporting as it
    // goes; ends with `spent` and then exactly one of done, failed and stopped.
    void run();

signals:
    void status_changed(const QString& text);
    void progress_changed(double percent);
    void trace(const std::string& line);   // a character-count line, for standard output
    void notice(const std::string& line);  // a warning, for standard error
    void retrying(const velloquin::retry_notice& notice);
    // "rate limit: waiting 12 s" while requests wait for the service's rate
    // limit; empty when none waits any more.
    void rate_limit_wait(const QString& note);
    void essay_ready(const QString& essay);
    // The figures check of the essay (as the run gave it, before the file is written).
    void figures_checked(const std::string& essay, const std::vector<velloquin::checked_figure>& figures);
    // With streaming on: the essay while it is written, and its restart
    // when the final request is sent again.
    void essay_piece(const QString& piece);
    void essay_restart();

    void spent(const velloquin::chat_totals& totals);  // what the run's requests cost
    void done();
    void failed(const std::string& cause);  // the one-line cause
    void stopped();                         // cancelled before the essay was delivered

private:
    bool cancel_requested() const;
    void summarize(const run_observer& observer);

    run_job job_;
    chat_totals totals_;
};

}  // namespace velloquin
