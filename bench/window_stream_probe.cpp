// window_stream_probe: a streamed essay in the window, built as the program
// builds it, against a fake service in this process that streams one token
// per event (for first-char and esc: 300 tokens, the first 300 ms after the
// final request, then one every 2 ms). Run it under an X server (Xvfb); one
// run per process.
//
//   window_stream_probe PAPER.pdf first-char
//     -> first_char_ms=.. paint_ms=..
//     From the moment the write of the first text piece returned in the
//     service to the end of the event-loop pass that painted text into the
//     summary area for the first time (drawn and handed to the X server);
//     paint_ms: to the start of that paint.
//
//   window_stream_probe PAPER.pdf esc
//     -> stopped_ms=.. output_written=yes|no
//     The rest of the essay is held for a minute after its first piece; Esc
//     300 ms after that piece was painted, to the run's end.
//
//   window_stream_probe PAPER.pdf cpu-stream|cpu-whole
//     -> window_thread_cpu_ms=..
//     CPU time of the window's thread (the requests run on another) over a
//     whole run whose essay is 1200 tokens: in 1-token events 1 ms apart, or
//     in one answer after as long as the stream takes.

#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "essay_stream.h"
#include "probe_window.h"
#include "support/fake_service.h"
#include "window/black_theme.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CPU time of the calling thread.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Notes the first paint of the summary area that shows text, and the end of
// the event-loop pass it belongs to.
class first_text_paint final : public QObject {
public:
    explicit first_text_paint(QPlainTextEdit& area) : area_(area) { area_.viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || started_ != clock_type::time_point{} || area_.document()->isEmpty()) {
            return false;
        }
        started_ = clock_type::now();
        QTimer::singleShot(0, this, [this] { ended_ = clock_type::now(); });
        return false;
    }
    bool done() const { return ended_ != clock_type::time_point{}; }
    clock_type::time_point started() const { return started_; }
    clock_type::time_point ended() const { return ended_; }

private:
    QPlainTextEdit& area_;
    clock_type::time_point started_, ended_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace velloquin;
    using namespace velloquin::testing;
    using std::chrono::milliseconds;
    const std::string mode = argc == 3 ? argv[2] : "";
    const bool esc = mode == "esc";
    const bool cpu = mode == "cpu-stream" || mode == "cpu-whole";
    if (mode != "first-char" && !esc && !cpu) {
        std::cerr << "usage: window_stream_probe PAPER.pdf first-char|esc|cpu-stream|cpu-whole\n";
        return 2;
    }

    const std::vector<std::string> essay = bench::essay_tokens(cpu ? 1200 : 300);
    std::mutex mutex;
    clock_type::time_point left{};  // the first text piece's write returned
    fake_reply answer = cpu ? bench::event_per_write(essay, milliseconds(0), milliseconds(1))
                            : bench::event_per_write(essay, milliseconds(300), milliseconds(2));
    if (esc) answer.stream[1].delay = std::chrono::minutes(1);
    answer.piece_sent = [&](std::size_t index) {
        if (index != 0) return;
        std::lock_guard lock(mutex);
        left = clock_type::now();
    };
    if (mode == "cpu-whole") {
        answer = completion_reply(bench::joined(essay), 1000, static_cast<int>(essay.size()));
        answer.delay = milliseconds(essay.size());  // as long as the stream takes
    }
    fake_service service([&](const recorded_request& request, std::size_t) {
        return bench::asks_for_the_essay(request) ? answer : completion_reply("a summary of this part");
    });
    service_settings settings;
    settings.api_key = "window-stream-probe";
    settings.base_url = service.base_url();

    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("window-stream-probe-" + std::to_string(::getpid()) + ".txt");
    QApplication application(argc, argv);
    apply_black_theme(application);
    std::ostringstream out, err;  // the run's own lines are not wanted here
    window_console console{out, err, {}};
    run_options options;
    options.stream = mode != "cpu-whole";
    run_context context{console, fixed_setup({settings, options, {}, nullptr})};
    bench::probe_window probe(context, QString::fromLocal8Bit(argv[1]), QString::fromStdString(output.string()));
    main_window* const window = probe.window.get();
    window_run& run = *probe.run;

    QPlainTextEdit& area = probe.widget<QPlainTextEdit>("summary_output");
    first_text_paint painted(area);
    int status = 0;
    clock_type::time_point asked{};
    double window_cpu_at_start = 0;
    const auto holds_the_essay = [&] {
        if (area.toPlainText().toStdString() == bench::joined(essay)) return true;
        std::cerr << "window_stream_probe: the area does not hold the essay\n";
        status = 1;
        return false;
    };
    // Looks every millisecond from the window's own event loop; every 50 ms
    // when the window's CPU time is measured, so that looking costs little.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cpu) {
            if (run.running()) return;
            watch.stop();
            if (holds_the_essay()) std::printf("window_thread_cpu_ms=%.1f\n", thread_cpu_ms() - window_cpu_at_start);
            QCoreApplication::quit();
            return;
        }
        if (!painted.done()) {
            if (!run.running() && window->status_text() != QString::fromUtf8(status_idle)) {
                std::cerr << "window_stream_probe: the run ended before any text: "
                          << window->status_text().toStdString() << "\n";
                status = 1;
                QCoreApplication::quit();
            }
            return;
        }
        if (!esc) {
            if (run.running()) return;
            watch.stop();
            std::lock_guard lock(mutex);
            if (holds_the_essay()) {
                std::printf("first_char_ms=%.2f paint_ms=%.2f\n", ms_between(left, painted.ended()),
                            ms_between(left, painted.started()));
            }
            QCoreApplication::quit();
            return;
        }
        if (asked == clock_type::time_point{}) {
            if (ms_between(painted.ended(), clock_type::now()) < 300) return;
            asked = clock_type::now();
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        if (run.running()) return;
        watch.stop();
        if (window->status_text() != QString::fromUtf8(status_cancelled)) status = 1;
        std::printf("stopped_ms=%.1f output_written=%s\n", ms_between(asked, clock_type::now()),
                    std::filesystem::exists(output) ? "yes" : "no");
        QCoreApplication::quit();
    });
    QTimer::singleShot(300, window, [&] {
        window_cpu_at_start = thread_cpu_ms();
        probe.summarize();
        watch.start(cpu ? 50 : 1);
    });
    const int result = QApplication::exec();
    probe.window.reset();  // as the program: the window goes before the client
    std::filesystem::remove(output);
    return result != 0 ? result : status;
}
