// velloquin-window-screenshot: shows the window as the program builds it,
// chooses a paper and an output file through the dialog seam, presses
// "Summarize" and saves two pictures of the window: one in the middle of the
// run, one after it. Used by scripts/screenshot.sh under Xvfb. With
// --stream the essay is asked for as a stream, and a third picture shows it
// half written (window-streaming.png).
//
//   velloquin-window-screenshot BASE_URL PAPER.pdf OUTPUT.txt PICTURE_FOLDER [--stream]

#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "window/black_theme.h"
#include "window/logo_image.h"
#include "window/main_window.h"
#include "window/window_commands.h"
#include "window/window_run.h"

namespace {

bool save_picture(velloquin::main_window& window, const QString& path) {
    const bool saved = window.grab().save(path, "PNG");
    std::cerr << (saved ? "saved " : "could not save ") << path.toStdString() << '\n';
    return saved;
}

// The window's widget named `name`, as the window names it.
template <class W>
W& widget_named(velloquin::main_window& window, const char* name) {
    auto* found = window.findChild<W*>(QLatin1String(name));
    if (found == nullptr) {
        std::cerr << "the window has no widget named " << name << '\n';
        std::abort();
    }
    return *found;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velloquin;
    const bool stream = argc == 6 && std::string(argv[5]) == "--stream";
    if (argc != 5 && !stream) {
        std::cerr << "usage: velloquin-window-screenshot BASE_URL PAPER.pdf OUTPUT.txt PICTURE_FOLDER [--stream]\n";
        return 2;
    }
    const QString paper = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    const QString folder = QString::fromLocal8Bit(argv[4]);

    service_settings settings;
    settings.api_key = "screenshot";
    settings.base_url = argv[1];

    QApplication application(argc, argv);
    apply_black_theme(application);
    const auto window =
        std::make_unique<main_window>(QPixmap::fromImage(load_logo_image(VELLOQUIN_SOURCE_DIR "/resources/logo.png")));
    QProgressBar& bar = widget_named<QProgressBar>(*window, "progress_bar_widget");
    QPlainTextEdit& area = widget_named<QPlainTextEdit>(*window, "summary_output");
    QPushButton& load_button = widget_named<QPushButton>(*window, "load_button");
    QPushButton& save_as_button = widget_named<QPushButton>(*window, "save_as_button");
    QPushButton& summarize_button = widget_named<QPushButton>(*window, "summarize_button");
    window_console console{std::cout, std::cerr, {}};
    run_options options;
    options.stream = stream;
    run_context context{console, fixed_setup({settings, options, {}, nullptr})};
    std::vector<QString> answers = {paper, output};
    connect_window_commands(
        *window,
        [&answers](QWidget*, const file_dialog_request&) {
            if (answers.empty()) return QString();
            const QString answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        },
        context);
    window->show();

    int status = 1;
    bool mid_run_taken = false;
    bool streaming_taken = !stream;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int value = bar.value();
        if (!mid_run_taken && value >= 3000 && value < 10000) {
            mid_run_taken = save_picture(*window, folder + QStringLiteral("/window-running.png"));
        }
        if (!streaming_taken && area.toPlainText().size() > 1200) {
            streaming_taken = save_picture(*window, folder + QStringLiteral("/window-streaming.png"));
        }
        if (!summarize_button.isEnabled()) return;  // the run goes on
        watch.stop();
        area.setFocus();
        const bool done_taken = save_picture(*window, folder + QStringLiteral("/window-done.png"));
        status = mid_run_taken && streaming_taken && done_taken ? 0 : 1;
        QCoreApplication::quit();
    });
    QTimer::singleShot(500, window.get(), [&] {
        load_button.click();
        save_as_button.click();
        summarize_button.click();  // starts the run and returns
        watch.start(20);
    });
    QApplication::exec();
    return status;
}
