/*
 * Takes the program from its command line to the end of the Qt event loop. prepare_window_program
 * does what needs no QApplication and returns the paths, the logo, the journal and the reason, if
 * there is one, to open the settings. run_window_program then builds the application, the window
 * and its connections from that. A fault in the settings is carried along as text and the start
 * goes on, while a journal or logo error ends it.
 */
#include "window/window_program.h"

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/text_helpers.h"
#include "base/version.h"
#include "config/api_key_sources.h"
#include "config/journal_settings.h"
#include "config/settings.h"
#include "window/black_theme.h"
#include "window/file_selection.h"
#include "window/graphical_session.h"
#include "window/history_dialog.h"
#include "window/logo_image.h"
#include "window/main_window.h"
#include "window/run_setup_reading.h"
#include "window/settings_dialog.h"
#include "window/shown_line.h"
#include "window/window_commands.h"
#include "window/window_run.h"

namespace velloquin {

namespace {

// Why the settings open at start-up, if they must: no key in the file (or no
// file) nor in OPENAI_API_KEY; a key in the keyring is taken at the run.
QString missing_setup(const settings& value, const environment_lookup& environment) {
    const QString path = QString::fromStdString(in_quotes(value.config_path));
    const char* variable = environment(key_variable);
    // The keyring counts as having a key without being asked. A variable that is set but empty
    // counts as no key.
    const bool key_elsewhere = value.service.key_place == key_store::keyring || (variable && *variable);
    // A key of nothing but blanks is treated as missing. The null string returned means that
    // nothing needs to be entered, and the caller tests it with isEmpty().
    if (!trimmed(value.service.api_key).empty() || key_elsewhere) return {};
    if (no_config_file(value.config_path)) {
        return QStringLiteral("No settings yet: enter your API key and press Save (they go to %1).").arg(path);
    }
    return QStringLiteral("No API key yet (api_key is empty in %1): enter yours and press Save.").arg(path);
}

}  // namespace

std::optional<window_program_inputs> prepare_window_program(const program_locations& locations, window_console& console,
                                                            const environment_lookup& environment) {
    // Printed before anything is read, so a start that fails below still tells which file was
    // used.
    console.out_line("config_path: " + locations.config_path);
    if (has_system_defaults(locations.defaults_path)) {
        console.out_line("config_defaults: " + locations.defaults_path);
    }
    window_program_inputs inputs;
    inputs.config_path = locations.config_path;
    inputs.defaults_path = locations.defaults_path;
    // Starts from the defaults, so that the journal path below can still be worked out when
    // reading the file throws.
    settings configured = default_settings(locations.config_path);
    try {
        configured = read_settings_if_any(locations.config_path, locations.defaults_path);
        inputs.first_start = missing_setup(configured, environment);
    } catch (const std::exception& e) {  // ini_error, config_error: mended in the settings
        console.err_line(std::string(window_program_name) + ": error: " + e.what());
        // The console escapes what it prints by itself; the text for the window needs its own pass
        // through shown_line.
        inputs.first_start = shown_line(e.what());
        inputs.faulty = true;
    }
    try {
        const std::string journal_path =
            chosen_journal_path(configured.journaling, default_journal_path(current_journal_facts()));
        // An empty path means that no journal is kept, and `history` stays null.
        if (!journal_path.empty()) inputs.history = std::make_unique<journal>(journal_path);
        inputs.logo = load_logo_image(locations.logo_path);
        return inputs;
    } catch (const std::exception& e) {  // logo_error, run_error
        // Unlike a settings fault, an error here cannot be mended in the dialog, so the caller
        // gets nothing and exits.
        console.err_line(std::string(window_program_name) + ": error: " + e.what());
        return std::nullopt;
    }
}

// `argc` is a reference because QApplication keeps one to it for its whole lifetime and may change
// it while removing its own options.
int run_window_program(int& argc, char** argv) {
    const environment_lookup environment = [](const char* name) { return std::getenv(name); };
    // Asked before QApplication is built, since its constructor aborts the process when it cannot
    // reach a display.
    if (const auto problem = missing_graphical_session(environment)) {
        std::cerr << window_program_name << ": error: " << *problem << std::endl;
        return EXIT_FAILURE;
    }
    window_console console{std::cout, std::cerr, {}};
    // `argc` can be 0, and argv[0] is then no program name; an empty string stands in for it.
    const program_locations locations = locate_program_files(current_location_facts(argc > 0 ? argv[0] : ""));
    std::optional<window_program_inputs> inputs = prepare_window_program(locations, console, environment);
    if (!inputs) return EXIT_FAILURE;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(window_program_name));
    QApplication::setApplicationVersion(QString::fromLatin1(program_version));
    QGuiApplication::setDesktopFileName(QStringLiteral("velloquin"));
    apply_black_theme(application);

    // The logo travels as a QImage because it is loaded before the application exists; a QPixmap
    // may be made only after it.
    const auto window = std::make_unique<main_window>(QPixmap::fromImage(inputs->logo));
    // Each run reads the settings as they are then, off the window's thread.
    run_context context{console, [path = inputs->config_path, defaults = inputs->defaults_path] {
                            return read_run_setup(path, system_key_places(), defaults);
                        }};
    connect_window_commands(*window, platform_file_dialog(), context);
    // With the journal off there is nothing to show and the history is left unconnected.
    if (inputs->history) connect_history(*window, *inputs->history, console, platform_file_dialog());
    connect_settings(*window, inputs->config_path, inputs->defaults_path);
    window->show();
    // Take the keyboard at start, also on a display without a window manager.
    window->activateWindow();
    if (!inputs->first_start.isEmpty()) {
        // Only a fault in the file also goes to the status line; a missing key is explained in the
        // dialog alone.
        if (inputs->faulty) window->show_status(QString::fromUtf8(status_error_prefix) + inputs->first_start);
        // Member by member: a braced temporary makes GCC 12 at -O3 see its
        // std::function members as maybe uninitialized (a false alarm).
        settings_dialog_setup setup;
        setup.config_path = inputs->config_path;
        setup.reason = inputs->first_start;
        setup.reason_is_fault = inputs->faulty;
        setup.defaults_path = inputs->defaults_path;
        open_settings(*window, std::move(setup))->focus_key();
    }
    // By Qt's default the loop ends when the last window is closed.
    return QApplication::exec();
}

}  // namespace velloquin
