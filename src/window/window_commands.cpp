#include "window/window_commands.h"

namespace velloquin {

window_run& connect_window_commands(main_window& window, file_dialog dialog, run_context& context) {
    auto* run = new window_run(window, context);
    QObject::connect(&window, &main_window::load_requested, &window,
                     [&window, dialog] { window.ask_for_paper(dialog); });
    QObject::connect(&window, &main_window::save_as_requested, &window,
                     [&window, dialog] { window.ask_for_output_file(dialog); });
    QObject::connect(&window, &main_window::summarize_requested, run, [run] { run->start(); });
    QObject::connect(&window, &main_window::cancel_requested, run, [run] { run->cancel(); });
    return *run;
}

}  // namespace velloquin
