#include "window/window_program.h"

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/version.h"
#include "config/essay_settings.h"
#include "config/ini_reader.h"
#include "config/journal_settings.h"
#include "config/service_settings.h"
#include "config/stream_settings.h"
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
        const ini_document ini = read_ini_file(locations.config_path);
        inputs.client = std::make_unique<chat_client>(read_service_settings(ini, locations.config_path));
        inputs.max_requests = read_request_ceiling_settings(ini, locations.config_path).max_requests;
        inputs.essay = read_essay_settings(ini, locations.config_path);
        const journal_settings journaling = read_journal_settings(ini, locations.config_path);
        const std::string journal_path = chosen_journal_path(journaling, default_journal_path(current_journal_facts()));
        if (!journal_path.empty()) inputs.run_journal = std::make_unique<journal>(journal_path);
        inputs.reuse_summaries = journaling.reuse_summaries;
        inputs.ocr = read_ocr_settings(ini, locations.config_path);
        inputs.stream = read_stream_setting(ini, locations.config_path);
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
    run_options options;
    options.max_requests = inputs->max_requests;
    // The journal: the runs' store, and Ctrl+H for the essays it keeps.
    options.store = inputs->run_journal.get();
    options.reuse_summaries = inputs->reuse_summaries;
    options.ocr = inputs->ocr;
    options.stream = inputs->stream;
    run_context context{*inputs->client, console, options, inputs->essay};
    connect_window_commands(*window, platform_file_dialog(), context);
    if (inputs->run_journal) connect_history(*window, *inputs->run_journal, console);
    window->show();
    // Take the keyboard at start, also on a display without a window manager.
    window->activateWindow();
    return QApplication::exec();
}

}  // namespace velloquin
