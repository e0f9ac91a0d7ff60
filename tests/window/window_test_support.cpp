/*
 * Builds a real window for the window tests and gives them ways to drive and inspect it. The
 * application sits in one static slot: test_application fills it on first use, make_shown_window
 * relies on that before it creates any widget, and a test environment empties it once the tests
 * have run. Windows and recorders must therefore be destroyed before that teardown. The scripted
 * dialog and the paint recorder are reached through raw pointers to themselves, so neither may
 * move or die while in use.
 */
#include "window/window_test_support.h"

#include <gtest/gtest.h>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <stdexcept>
#include <string>

#include "window/black_theme.h"
#include "window/logo_image.h"

namespace velloquin::testing {

namespace {

std::unique_ptr<QApplication>& application_slot() {
    static std::unique_ptr<QApplication> application;
    return application;
}

// Ends the QApplication before main returns: destroyed among the exit
// handlers it would outlive parts of Qt and crash.
class application_teardown final : public ::testing::Environment {
public:
    void TearDown() override { application_slot().reset(); }
};

// Registered during static initialization, so it is in place before the tests run. The test
// framework takes ownership of the environment, hence no delete here.
[[maybe_unused]] const ::testing::Environment* const teardown =
    ::testing::AddGlobalTestEnvironment(new application_teardown);

template <class W>
W& child_named(main_window& window, const char* name) {
    // Both type and name must match, and only direct children count, so a widget nested deeper or
    // of another class also ends in the throw.
    auto* found = window.findChild<W*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (found == nullptr) throw std::runtime_error(std::string("the window has no widget named ") + name);
    return *found;
}

}  // namespace

QApplication& test_application() {
    std::unique_ptr<QApplication>& application = application_slot();
    if (!application) {
        // QApplication keeps references to argc and argv, so they are static and outlive it.
        static int argc = 1;
        static char name[] = "velloquin-window-test";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        apply_black_theme(*application);
    }
    return *application;
}

std::unique_ptr<main_window> make_shown_window() {
    test_application();
    const QImage logo = load_logo_image(VELLOQUIN_SOURCE_DIR "/resources/logo.png");
    auto window = std::make_unique<main_window>(QPixmap::fromImage(logo));
    window->show();
    QCoreApplication::processEvents();
    return window;
}

window_parts parts_of(main_window& window) {
    return {child_named<QPushButton>(window, "load_button"),
            child_named<QLabel>(window, "file_label"),
            child_named<QLabel>(window, "logo_label"),
            child_named<QPushButton>(window, "save_as_button"),
            child_named<QLabel>(window, "output_file_label"),
            child_named<QPushButton>(window, "summarize_button"),
            child_named<QPlainTextEdit>(window, "summary_output"),
            child_named<QLabel>(window, "status_label"),
            child_named<QProgressBar>(window, "progress_bar_widget")};
}

QColor drawn_colour(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }

file_dialog scripted_dialog::dialog() {
    return [this](QWidget*, const file_dialog_request& request) {
        // Recorded before the answers are checked, so a call that finds the list empty, and gets a
        // cancel, still counts as a request.
        requests.push_back(request);
        if (answers.empty()) return QString();
        QString answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
}

paint_recorder::paint_recorder(QWidget& widget, std::function<QString()> snapshot)
    : widget_(widget), snapshot_(std::move(snapshot)) {
    widget_.installEventFilter(this);
}

paint_recorder::~paint_recorder() { widget_.removeEventFilter(this); }

bool paint_recorder::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++paints_;
        QString value = snapshot_();
        // Paints showing a, a, b, a leave a, b, a here, while paints_ reaches 4.
        if (values_.empty() || values_.back() != value) values_.push_back(std::move(value));
    }
    // False passes the event on, so the widget still paints itself.
    return false;
}

}  // namespace velloquin::testing
