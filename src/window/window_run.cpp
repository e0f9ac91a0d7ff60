#include "window/window_run.h"

#include <QCoreApplication>
#include <QEvent>

#include "window/file_selection.h"
#include "window/run_report.h"
#include "window/run_worker.h"
#include "window/shown_line.h"

namespace velloquin {

// One run's thread and worker. Kept after the run until the next one starts,
// so that no object is deleted while it still delivers its last report.
struct window_run::active_run {
    QThread thread;
    std::unique_ptr<run_worker> worker;

    ~active_run() { thread.wait(); }
};

window_run::window_run(main_window& window, run_context& context)
    : QObject(&window), window_(window), context_(context) {
    retry_timer_.setSingleShot(true);
    connect(&retry_timer_, &QTimer::timeout, this, [this] {
        if (window_.status_text() == retry_status_) show_run_status();
    });
    window_.installEventFilter(this);
}

window_run::~window_run() {
    cancelled_ = true;
    if (active_) active_->thread.wait();
}

void window_run::start() {
    if (running_) return;
    active_.reset();
    cancelled_ = false;
    rate_limit_note_.clear();
    run_job job{local_path(window_.paper_path()), local_path(window_.output_path()), context_.setup, context_.hooks,
                &cancelled_};
    spent_ = {};
    run_status_ = window_.status_text();
    output_path_ = window_.output_path();
    notes_.clear();
    window_.show_run_report(QString(), false);
    window_.begin_essay();
    running_ = true;
    window_.set_running(true);

    active_ = std::make_unique<active_run>();
    active_->worker = std::make_unique<run_worker>(std::move(job));
    run_worker& worker = *active_->worker;
    QThread& thread = active_->thread;
    connect_reports(worker);
    worker.moveToThread(&thread);
    // Runs on the new thread; the worker comes home when it is done.
    connect(&thread, &QThread::started, &worker, [&worker, &thread, home = QObject::thread()] {
        worker.run();
        worker.moveToThread(home);
        thread.quit();
    });
    thread.start();
}

void window_run::cancel() {
    if (running_) cancelled_ = true;
}

void window_run::connect_reports(run_worker& worker) {
    constexpr auto queued = Qt::QueuedConnection;
    window_console& console = context_.console;
    connect(
        &worker, &run_worker::status_changed, this, [this](const QString& text) { show_status(text); }, queued);
    connect(
        &worker, &run_worker::progress_changed, this, [this](double percent) { window_.show_progress(percent); },
        queued);
    connect(
        &worker, &run_worker::trace, this, [&console](const std::string& line) { console.out_line(line); }, queued);
    connect(
        &worker, &run_worker::notice, this, [this](const std::string& line) { note(line); }, queued);
    connect(
        &worker, &run_worker::retrying, this, [this](const retry_notice& notice) { show_retry(notice); }, queued);
    connect(
        &worker, &run_worker::rate_limit_wait, this, [this](const QString& note) { show_rate_limit_wait(note); },
        queued);
    connect(
        &worker, &run_worker::essay_piece, this, [this](const QString& piece) { window_.add_to_essay(piece); }, queued);
    connect(
        &worker, &run_worker::essay_restart, this, [this] { window_.restart_essay(); }, queued);
    connect(
        &worker, &run_worker::essay_ready, this, [this](const QString& essay) { window_.show_essay(essay); }, queued);
    connect(
        &worker, &run_worker::figures_checked, this,
        [this](const std::string& essay, const std::vector<checked_figure>& figures) {
            window_.show_figures(essay, figures);
            if (const std::string note = figures_note(figures); !note.empty()) notes_.push_back(note);
        },
        queued);

    connect(
        &worker, &run_worker::spent, this, [this](const chat_totals& totals) { spent_ = totals; }, queued);
    connect(
        &worker, &run_worker::done, this, [this] { finish(true); }, queued);
    connect(
        &worker, &run_worker::failed, this,
        [this](const std::string& cause) {
            finish(false);  // the totals first: the error is the last line
            context_.console.err_line(std::string(window_program_name) + ": error: " + cause);
            window_.show_status(QString::fromUtf8(status_error_prefix) + shown_line(cause));
        },
        queued);
    connect(
        &worker, &run_worker::stopped, this,
        [this] {
            window_.show_status(QString::fromUtf8(status_cancelled));
            finish(false);
        },
        queued);
}

// A notice of the run: on standard error, and in the line under the bar.
void window_run::note(const std::string& line) {
    context_.console.err_line(std::string(window_program_name) + ": " + line);
    notes_.push_back(line);
    const run_report report = notes_report(notes_);
    window_.show_run_report(report.text, report.warning);
}

void window_run::show_status(const QString& text) {
    run_status_ = text;
    show_run_status();
}

// The wait for the rate limit after the run's status, until it ends.
void window_run::show_rate_limit_wait(const QString& note) {
    rate_limit_note_ = note;
    show_run_status();
}

void window_run::show_run_status() { window_.show_status(status_with_note(run_status_, rate_limit_note_)); }

// Shows the retry in the status line until the wait is over, then the status
// the run had set, with the rate limit's note while requests are still held.
void window_run::show_retry(const retry_notice& notice) {
    context_.console.err_line(std::string(window_program_name) + ": " + describe_retry(notice));
    retry_status_ = retry_status_text(run_status_, notice);
    window_.show_status(retry_status_);
    retry_timer_.start(notice.wait);
}

// Closing the window: the run stops, its last reports are taken at once, and
// the window closes with the run over.
void window_run::cancel_and_wait() {
    cancelled_ = true;
    active_->thread.wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool window_run::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close && running_) cancel_and_wait();
    return false;
}

// `saved`: the essay reached the output file, if one was chosen.
void window_run::finish(bool saved) {
    active_->thread.wait();
    retry_timer_.stop();
    // What the run cost, on standard error and in the line under the bar;
    // the status line stays uncluttered.
    if (spent_.requests > 0) {
        context_.console.err_line(std::string(window_program_name) + ": " + describe_totals(spent_));
    }
    const run_report report = finished_run_report(spent_, saved ? output_path_ : QString(), notes_);
    window_.show_run_report(report.text, report.warning);
    running_ = false;
    window_.set_running(false);  // shows the essay as far as it came, when the run stopped or failed
}

QString status_with_note(const QString& status, const QString& note) {
    return note.isEmpty() ? status : QStringLiteral("%1 (%2)").arg(status, note);
}

QString retry_status_text(const QString& status, const retry_notice& notice) {
    return QStringLiteral("%1 (%2, retrying in %3 s)")
        .arg(status, QString::fromStdString(notice.reason))
        .arg(whole_seconds(notice.wait));
}

}  // namespace velloquin
