#pragma once
// "Summarize": the summarization run started from the window, and its cancel.

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "config/essay_settings.h"
#include "service/chat_client.h"
#include "summarize/summarization_run.h"
#include "window/main_window.h"
#include "window/run_worker.h"
#include "window/window_console.h"

namespace velloquin {

inline constexpr const char* status_cancelled = "Status: Cancelled";

struct run_context {
    window_console& console;
    // Read at each "Summarize", so that settings changed meanwhile (a key
    // mended in the file, the settings dialog) take effect at once; a fault
    // shows in the status line like any failed run. Each run adds its own
    // cancel flag.
    run_setup_reader setup;
    client_hooks hooks{};  // for every run's client
};

// The window's runs, one at a time, each on a thread of its own while the
// window goes on as usual. During a run the three buttons are disabled and
// the summary area is read-only; their shortcuts and drops follow from that.
class window_run final : public QObject {
public:
    // `window` and `context` outlive it. It watches the window: closing the
    // window during a run cancels the run, waits for it, and then lets the
    // window close.
    window_run(main_window& window, run_context& context);
    // A run still going is cancelled and waited for.
    ~window_run() override;
    window_run(const window_run&) = delete;
    window_run& operator=(const window_run&) = delete;

    // The command of "Summarize": starts a run on paper_path (and
    // output_path) and returns at once. The status line and the bar follow
    // the run; the summary area is cleared and then shows the essay (with
    // streaming on, growing while it is written, cleared when the final
    // request is sent again) and, when an output file was chosen, it is
    // written there. A failure goes to standard error and shows as "Status:
    // Error: <cause>"; the bar and the summary area keep what they showed
    // (with streaming on, the essay as far as it came). The line under the
    // bar shows the run's notices as they come and, once it is over, what it
    // cost and where the essay went (run_report.h). Does nothing while a run
    // is going.
    void start();

    // Esc: the run stops soon (the request in flight is abandoned, a PDF
    // reader killed); then "Status: Cancelled" shows, the bar and the summary
    // area keep what they showed and the output file is left alone. Does
    // nothing when no run is going.
    void cancel();

    bool running() const { return running_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct active_run;

    void connect_reports(run_worker& worker);
    void show_status(const QString& text);
    void show_run_status();  // the run's status, with the rate limit's note
    void show_retry(const retry_notice& notice);
    void show_rate_limit_wait(const QString& note);
    void cancel_and_wait();
    void note(const std::string& line);
    void finish(bool saved);

    main_window& window_;
    run_context& context_;
    std::atomic<bool> cancelled_{false};
    bool running_ = false;
    std::unique_ptr<active_run> active_;  // the last run's thread, kept until the next run
    chat_totals spent_;                   // what the run's requests cost
    QString run_status_;                  // the last status the run set
    QString rate_limit_note_;             // "rate limit: waiting 12 s" while requests wait for it
    QString retry_status_;                // the status shown while a request waits to be retried
    QTimer retry_timer_;                  // ends that wait on the status line
    QString output_path_;                 // where the run writes its essay, empty for nowhere
    std::vector<std::string> notes_;      // the run's notices so far
};

// The text the status line shows while a request waits to be sent again:
// "Status: Summarizing... (rate limited, retrying in 4 s)".
QString retry_status_text(const QString& status, const retry_notice& notice);

// The status with what it waits for, "Status: Summarizing... (rate limit:
// waiting 12 s)"; the status alone when `note` is empty.
QString status_with_note(const QString& status, const QString& note);

}  // namespace velloquin
