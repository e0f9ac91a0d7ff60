// cancel_probe: how long the window takes to stop a run. Builds the window
// as the program does, chooses a paper and an output file through the dialog
// seam, presses "Summarize", and once the run is in the chosen phase cancels
// it by Esc or by closing the window:
//
//   cancel_probe BASE_URL PAPER.pdf OUTPUT.txt esc|close request|reading
//
// "request": the service holds the first request (start velloquin-fake-service
// with a long --delay-ms); the cancel comes 300 ms after "Status: Summarizing...".
// "reading": the paper is read by a stand-in reader that never answers; the
// cancel comes 300 ms after "Status: Extracting text from PDF...".
//
// Prints on standard output:
//   esc:   stopped_ms=.. painted_ms=..  (Esc to the run's end with
//          "Status: Cancelled" set, and to that status drawn)
//   close: stopped_ms=.. closed_at_ns=.. (close to the window closed; the
//          CLOCK_REALTIME of the close, so that a script can time the
//          process's end)

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "probe_window.h"
#include "window/black_theme.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Notes the first time `label` is painted showing `text`.
class paint_watch final : public QObject {
public:
    paint_watch(QLabel& label, QString text) : label_(label), text_(std::move(text)) {
        label_.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && label_.text() == text_) {
            painted_at_ = clock_type::now();
            painted_ = true;
        }
        return false;
    }
    bool painted() const { return painted_; }
    clock_type::time_point painted_at() const { return painted_at_; }

private:
    QLabel& label_;
    QString text_;
    bool painted_ = false;
    clock_type::time_point painted_at_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace velloquin;
    if (argc != 6) {
        std::cerr << "usage: cancel_probe BASE_URL PAPER.pdf OUTPUT.txt esc|close request|reading\n";
        return 2;
    }
    const QString paper = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    const std::string way = argv[4];
    const bool while_reading = std::string(argv[5]) == "reading";

    service_settings settings;
    settings.api_key = "cancel-probe";
    settings.base_url = argv[1];

    QApplication application(argc, argv);
    apply_black_theme(application);
    std::ostringstream out, err;  // the run's own lines are not wanted here
    window_console console{out, err, {}};
    run_options options;
    if (while_reading) options.pdf_reader_command = {"/bin/sh", "-c", "exec sleep 60"};
    run_context context{console, fixed_setup({settings, options, {}, nullptr})};
    bench::probe_window probe(context, paper, output);
    main_window* const window = probe.window.get();
    window_run& run = *probe.run;

    const QString phase_status = QString::fromUtf8(while_reading ? status_extracting : status_summarizing);
    paint_watch cancelled_painted(probe.widget<QLabel>("status_label"), QString::fromUtf8(status_cancelled));
    enum class step { starting, in_phase, stopping } now = step::starting;
    clock_type::time_point phase_seen, asked, stopped;
    QTimer watch;  // looks every millisecond, from the window's own event loop
    QObject::connect(&watch, &QTimer::timeout, [&] {
        switch (now) {
            case step::starting:
                if (window->status_text() != phase_status) return;
                phase_seen = clock_type::now();
                now = step::in_phase;
                return;
            case step::in_phase:
                if (ms_since(phase_seen) < 300) return;
                asked = clock_type::now();
                now = step::stopping;
                if (way == "close") {
                    watch.stop();
                    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch());
                    window->close();  // returns once the run has stopped
                    std::printf("stopped_ms=%.1f closed_at_ns=%lld\n", ms_since(asked),
                                static_cast<long long>(wall.count()));
                    std::fflush(stdout);
                    return;  // the last window closed: the event loop ends
                }
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            case step::stopping:
                if (run.running()) return;
                if (stopped == clock_type::time_point{}) stopped = clock_type::now();
                if (!cancelled_painted.painted()) return;
                watch.stop();
                std::printf("stopped_ms=%.1f painted_ms=%.1f\n",
                            std::chrono::duration<double, std::milli>(stopped - asked).count(),
                            std::chrono::duration<double, std::milli>(cancelled_painted.painted_at() - asked).count());
                QCoreApplication::quit();
                return;
        }
    });
    QTimer::singleShot(300, window, [&] {
        probe.summarize();
        watch.start(1);
    });
    const int result = QApplication::exec();
    probe.window.reset();  // as the program: the window goes before the client
    return result;
}
