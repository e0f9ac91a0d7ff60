/*
 * Builds the main window and connects its commands, with a function in place of the file dialogs
 * that hands out the given paths in turn. A run is then started by clicking the window's own
 * buttons.
 */
#include "probe_window.h"

#include <QPixmap>
#include <utility>

#include "window/logo_image.h"
#include "window/window_commands.h"

namespace velloquin::bench {

probe_window::probe_window(run_context& context, QString paper, QString output)
    : window(std::make_unique<main_window>(
          QPixmap::fromImage(load_logo_image(VELLOQUIN_SOURCE_DIR "/resources/logo.png")))),
      answers_{std::move(paper), std::move(output)} {
    run = &connect_window_commands(
        *window,
        [this](QWidget*, const file_dialog_request&) {
            // Each dialog uses up one answer, so "Load PDF" has to be pressed before "Save As".
            const QString answer = answers_.front();
            answers_.erase(answers_.begin());
            return answer;
        },
        context);
    window->show();
    window->activateWindow();
}

void probe_window::summarize() {
    widget<QPushButton>("load_button").click();
    widget<QPushButton>("save_as_button").click();
    widget<QPushButton>("summarize_button").click();
}

}  // namespace velloquin::bench
