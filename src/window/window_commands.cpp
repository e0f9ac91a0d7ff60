/*
 * Ties the window's request signals to the file dialogs, the essay saving and one window_run made
 * here.
 */
#include "window/window_commands.h"

#include "window/essay_saving.h"

namespace velloquin {

window_run& connect_window_commands(main_window& window, file_dialog dialog, run_context& context) {
    // The window is its QObject parent and deletes it.
    auto* run = new window_run(window, context);
    QObject::connect(&window, &main_window::load_requested, &window,
                     [&window, dialog] { window.ask_for_paper(dialog); });
    QObject::connect(&window, &main_window::save_as_requested, &window, [&window, dialog, &context] {
        // A false answer ends the command before anything is written.
        if (!window.ask_for_output_file(dialog)) return;
        // With an essay shown it is written there at once, as the user left it.
        if (window.running() || !window.shows_essay()) return;
        // The text save_essay returns becomes the status line.
        window.show_status(save_essay(window.output_path(), window.essay_text(), context.console));
    });
    QObject::connect(&window, &main_window::summarize_requested, run, [run] { run->start(); });
    QObject::connect(&window, &main_window::cancel_requested, run, [run] { run->cancel(); });
    return *run;
}

}  // namespace velloquin
