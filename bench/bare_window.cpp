// bare_window: the floor for the window start-up figures: a Qt program that
// shows one empty window of the same kind of toolkit set-up and nothing else.
//
// With --text the window also draws one line of text, so the toolkit's font
// set-up (fontconfig, FreeType) is part of the start, as in any window with
// labels or buttons.
//
// When VELLOQUIN_BENCH_START_NS holds a CLOCK_MONOTONIC time in nanoseconds
// (first_paint_probe sets it just before starting the program), the first
// paint prints "self_first_paint_ms=X" on standard output: the time from
// that moment to the end of the first paintEvent.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

class bare_widget : public QWidget {
public:
    explicit bare_widget(bool with_text) : with_text_(with_text) {
        setWindowTitle("bare window");
        resize(800, 600);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(0x20, 0x20, 0x20));
        if (with_text_) {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, "A window with one line of text");
        }
        if (!painted_) {
            painted_ = true;
            report_first_paint();
        }
    }

private:
    static void report_first_paint() {
        const char* start = std::getenv("VELLOQUIN_BENCH_START_NS");
        if (start == nullptr) return;
        const auto now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
        const double elapsed_ms = static_cast<double>(now.count() - std::atoll(start)) / 1e6;
        std::printf("self_first_paint_ms=%.2f\n", elapsed_ms);
        std::fflush(stdout);
    }

    bool with_text_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool with_text = argc > 1 && QString(argv[1]) == "--text";
    bare_widget window(with_text);
    window.show();
    return application.exec();
}
