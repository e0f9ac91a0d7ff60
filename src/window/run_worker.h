#pragma once
// The summarization run of the window, on a thread of its own. The worker
// touches nothing of the window: what the run reports leaves it as signals,
// which the window receives queued on its own thread.

#include <QObject>
#include <QString>
#include <string>

#include "config/essay_settings.h"
#include "figures/figure_check.h"
#include "service/chat_client.h"
#include "summarize/summarization_run.h"

namespace velloquin {

// What one run is given when it starts.
struct run_job {
    std::string paper_path;
    std::string output_path;  // empty: no output file
    run_options options;      // with the window's cancel flag
    essay_settings essay;     // the prompts are read from these as the run starts
};

class run_worker final : public QObject {
    Q_OBJECT
public:
    // `client` outlives the worker.
    run_worker(chat_client& client, run_job job) : client_(client), job_(std::move(job)) {}

    // Runs the job on the calling thread, reporting as it goes, and ends with
    // exactly one of done, failed and stopped.
    void run();

signals:
    void status_changed(const QString& text);
    void progress_changed(double percent);
    void trace(const std::string& line);   // a character-count line, for standard output
    void notice(const std::string& line);  // a warning, for standard error
    void retrying(const velloquin::retry_notice& notice);
    void essay_ready(const QString& essay);
    // The figures check of the essay (as the run gave it, before the file is written).
    void figures_checked(const std::string& essay, const std::vector<velloquin::checked_figure>& figures);
    // With streaming on: the essay while it is written, and its restart
    // when the final request is sent again.
    void essay_piece(const QString& piece);
    void essay_restart();

    void done();
    void failed(const std::string& cause);  // the one-line cause
    void stopped();                         // cancelled before the essay was delivered

private:
    bool cancel_requested() const;

    chat_client& client_;
    run_job job_;
};

}  // namespace velloquin
