// settings_check_probe: the settings dialog's "Check" against a service that
// takes its time (velloquin-fake-service --delay-ms 1000). Opens the dialog
// over the window, waits for the keyring's answer, presses Check and reports
// the time from the press to the results shown, and how the window was drawn
// meanwhile: a timer asks the main window to repaint every 16 ms, and the
// longest gap between two paints it got says whether anything held the
// window's thread. One line:
//   check_ms=.. paints=.. longest_paint_gap_ms=..
//
//   settings_check_probe BASE_URL CONFIG_DIR

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "window/black_theme.h"
#include "window/logo_image.h"
#include "window/main_window.h"
#include "window/settings_dialog.h"

namespace {

// Counts the paints of a widget and the longest time between two.
class paint_gaps final : public QObject {
public:
    explicit paint_gaps(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || !counting) return false;
        if (paints > 0)
            longest = std::max(longest, since.restart());
        else
            since.start();
        ++paints;
        return false;
    }
    bool counting = false;
    int paints = 0;
    qint64 longest = 0;
    QElapsedTimer since;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace velloquin;
    if (argc != 3) {
        std::cerr << "usage: settings_check_probe BASE_URL CONFIG_DIR\n";
        return 2;
    }
    const std::string config = std::string(argv[2]) + "/config.ini";
    if (FILE* file = std::fopen(config.c_str(), "w")) {
        std::fprintf(file, "[openai]\napi_key = sk-probe\nbase_url = %s\n", argv[1]);
        std::fclose(file);
    }
    QApplication application(argc, argv);
    apply_black_theme(application);
    main_window window(QPixmap::fromImage(load_logo_image(VELLOQUIN_SOURCE_DIR "/resources/logo.png")));
    window.show();
    paint_gaps gaps(window);
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, &window, [&window] { window.update(); });
    frames.start(16);

    settings_dialog* dialog = open_settings(window, {config, {}, false, {}});
    QElapsedTimer pressed;
    QObject::connect(dialog, &settings_dialog::keyring_looked_at, dialog, [&] {
        QPushButton* check = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->accessibleName() == QStringLiteral("Check")) check = button;
        }
        gaps.counting = true;
        pressed.start();
        check->click();
    });
    QObject::connect(dialog, &settings_dialog::checked, dialog, [&] {
        const qint64 took = pressed.elapsed();
        gaps.counting = false;
        std::cout << "check_ms=" << took << " paints=" << gaps.paints << " longest_paint_gap_ms=" << gaps.longest
                  << std::endl;
        QCoreApplication::quit();
    });
    QTimer::singleShot(30000, &application, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}
