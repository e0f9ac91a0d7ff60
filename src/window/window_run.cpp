#include "window_run.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "file_selection.h"
#include "run_guard.h"
#include "text_file_sink.h"
#include "window_updates.h"

namespace velloquin {

namespace {

std::string retry_line(const retry_notice& notice) {
    return std::string(window_program_name) + ": " + describe_retry(notice);
}

// Runs `apply` on the window's thread and waits until it has run, so that
// what it shows is drawn before the run goes on.
template <typename Apply>
void on_window_thread(main_window& window, Apply apply) {
    QMetaObject::invokeMethod(window.root.get(), std::move(apply), Qt::BlockingQueuedConnection);
}

// Shows the retry in the status line until the wait is over, then the status
// the run had set.
void show_retry(main_window& window, const retry_notice& notice, const QString& status) {
    const QString waiting = retry_status_text(status, notice);
    set_status(window, waiting);
    QTimer::singleShot(notice.wait, window.root.get(), [&window, status, waiting] {
        if (window.status_text == waiting) set_status(window, status);
    });
}

// The observer of a run on the worker thread: everything the window shows is
// applied on the window's thread. `run_status` keeps the last status the run
// set (a retry shows beside it for a while); it is used on the window's thread
// only.
run_observer window_observer(main_window& window, window_console& console, QString& run_status) {
    run_observer observer;
    observer.status = [&window, &run_status](const std::string& text) {
        on_window_thread(window, [&window, &run_status, &text] {
            run_status = QString::fromStdString(text);
            set_status(window, run_status);
        });
    };
    observer.progress = [&window](double percent) {
        on_window_thread(window, [&window, percent] { update_progress(percent, *window.progress_bar_widget); });
    };
    observer.trace = [&console](const std::string& line) { console.out_line(line); };
    observer.notice = [&console](const std::string& line) {
        console.err_line(std::string(window_program_name) + ": " + line);
    };
    observer.retrying = [&window, &console, &run_status](const retry_notice& notice) {
        console.err_line(retry_line(notice));
        on_window_thread(window, [&window, &notice, &run_status] { show_retry(window, notice, run_status); });
    };
    observer.essay = [&window](const std::string& essay) {
        on_window_thread(window, [&window, &essay] {
            window.summary_output->setPlainText(QString::fromStdString(essay));
        });
    };
    return observer;
}

// The run on a worker thread, the window's thread waiting in an event loop
// meanwhile. Returns the cause of a failure, or nothing.
std::optional<std::string> run_on_worker(main_window& window, run_context& context, const std::string& input_path,
                                         const std::string& output_path) {
    QString run_status = window.status_text;
    const run_observer observer = window_observer(window, context.console, run_status);
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::optional<std::string> failure;
    std::thread worker([&] {
        try {
            std::unique_ptr<essay_sink> sink;
            if (!output_path.empty()) sink = std::make_unique<text_file_sink>(output_path);
            run_summarization(input_path, sink.get(), context.client, observer, context.options);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unexpected failure";
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // Only the application quitting ends the loop early: end the program
    // rather than wait for a request that may take a minute.
    if (!finished && context.end_program) context.end_program();
    worker.join();
    return failure;
}

}  // namespace

std::function<void()> end_program_now(window_console& console) {
    return [&console] {
        console.flush();
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    };
}

QString retry_status_text(const QString& status, const retry_notice& notice) {
    return QStringLiteral("%1 (%2, retrying in %3 s)")
        .arg(status, QString::fromStdString(notice.reason))
        .arg(whole_seconds(notice.wait));
}

void handle_summarization(main_window& window, run_context& context) {
    const std::string input_path = local_path(window.paper_path);
    const std::string output_path = local_path(window.output_path);
    const run_guard guard(window, context.end_program);
    const chat_totals before = context.client.totals();
    const auto failure = run_on_worker(window, context, input_path, output_path);
    if (failure) {
        context.console.err_line(std::string(window_program_name) + ": error: " + *failure);
        set_status(window, QString::fromUtf8(status_error_prefix) + QString::fromStdString(*failure));
    }
    // What the run cost, on standard error; the status line stays uncluttered.
    const chat_totals spent = context.client.totals() - before;
    if (spent.requests > 0) {
        context.console.err_line(std::string(window_program_name) + ": " + describe_totals(spent));
    }
}

}  // namespace velloquin
