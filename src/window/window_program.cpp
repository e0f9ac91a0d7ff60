#include "window/window_program.h"

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/version.h"
#include "config/journal_settings.h"
#include "config/settings.h"
#include "summarize/run_settings.h"
#include "window/black_theme.h"
#include "window/file_selection.h"
#include "window/graphical_session.h"
#include "window/history_dialog.h"
#include "window/logo_image.h"
#include "window/main_window.h"
#include "window/window_commands.h"
#include "window/window_run.h"

namespace velloquin {

std::optional<window_program_inputs> prepare_window_program(const program_locations& locations,
                                                            window_console& console) {
    console.out_line("config_path: " + locations.config_path);
    try {
        window_program_inputs inputs;
        const settings configured = read_settings(locations.config_path);
        inputs.client = std::make_unique<chat_client>(configured.service);
        // Each run reads its own prompt files (run_context::essay).
        inputs.options = run_options_for(configured, built_in_prompts());
        inputs.essay = configured.essay;
        const std::string journal_path =
            chosen_journal_path(configured.journaling, default_journal_path(current_journal_facts()));
        if (!journal_path.empty()) inputs.run_journal = std::make_unique<journal>(journal_path);
        inputs.logo = load_logo_image(locations.logo_path);
        return inputs;
    } catch (const std::exception& e) {  // ini_error, config_error, logo_error, run_error
        console.err_line(std::string(window_program_name) + ": error: " + e.what());
        return std::nullopt;
    }
}

int run_window_program(int& argc, char** argv) {
    if (const auto problem = missing_graphical_session([](const char* name) { return std::getenv(name); })) {
        std::cerr << window_program_name << ": error: " << *problem << std::endl;
        return EXIT_FAILURE;
    }
    window_console console{std::cout, std::cerr, {}};
    const program_locations locations = locate_program_files(current_location_facts(argc > 0 ? argv[0] : ""));
    std::optional<window_program_inputs> inputs = prepare_window_program(locations, console);
    if (!inputs) return EXIT_FAILURE;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(window_program_name));
    QApplication::setApplicationVersion(QString::fromLatin1(program_version));
    QGuiApplication::setDesktopFileName(QStringLiteral("velloquin"));
    apply_black_theme(application);

    const auto window = std::make_unique<main_window>(QPixmap::fromImage(inputs->logo));
    run_options options = inputs->options;
    // The journal: the runs' store, and Ctrl+H for the essays it keeps.
    options.store = inputs->run_journal.get();
    run_context context{console, fixed_setup({inputs->client->settings(), options, inputs->essay, nullptr})};
    connect_window_commands(*window, platform_file_dialog(), context);
    if (inputs->run_journal) connect_history(*window, *inputs->run_journal, console, platform_file_dialog());
    window->show();
    // Take the keyboard at start, also on a display without a window manager.
    window->activateWindow();
    return QApplication::exec();
}

}  // namespace velloquin
