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
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

#include "window/black_theme.h"
#include "window/file_selection.h"
#include "window/logo_image.h"
#include "window/main_window.h"
#include "window/window_commands.h"
#include "window/window_run.h"

namespace {

bool save_picture(velloquin::main_window& window, const QString& path) {
    const bool saved = window.root->grab().save(path, "PNG");
    std::cerr << (saved ? "saved " : "could not save ") << path.toStdString() << '\n';
    return saved;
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
    chat_client client(settings);

    QApplication application(argc, argv);
    apply_black_theme(application);
    const auto window =
        build_main_window(QPixmap::fromImage(load_logo_image(VELLOQUIN_SOURCE_DIR "/resources/logo.png")));
    window_console console{std::cout, std::cerr, {}};
    run_context context{client, console, {}};
    context.options.stream = stream;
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
    window->root->show();

    int status = 1;
    bool mid_run_taken = false;
    bool streaming_taken = !stream;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int value = window->progress_bar_widget->value();
        if (!mid_run_taken && value >= 3000 && value < 10000) {
            mid_run_taken = save_picture(*window, folder + QStringLiteral("/window-running.png"));
        }
        if (!streaming_taken && window->summary_output->toPlainText().size() > 1200) {
            streaming_taken = save_picture(*window, folder + QStringLiteral("/window-streaming.png"));
        }
        if (!window->summarize_button->isEnabled()) return;  // the run goes on
        watch.stop();
        window->summary_output->setFocus();
        const bool done_taken = save_picture(*window, folder + QStringLiteral("/window-done.png"));
        status = mid_run_taken && streaming_taken && done_taken ? 0 : 1;
        QCoreApplication::quit();
    });
    QTimer::singleShot(500, window->root.get(), [&] {
        window->load_button->click();
        window->save_as_button->click();
        window->summarize_button->click();  // starts the run and returns
        watch.start(20);
    });
    QApplication::exec();
    return status;
}
