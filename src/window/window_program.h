#pragma once
// The window program from start-up to the end of its event loop.

#include <QImage>
#include <memory>
#include <optional>

#include <QString>
#include <string>

#include "config/program_locations.h"
#include "journal/journal.h"
#include "window/graphical_session.h"
#include "window/window_console.h"

namespace velloquin {

// What start-up hands to the window.
struct window_program_inputs {
    std::string config_path;      // read afresh at each run, written by the settings
    std::string defaults_path{};  // the system's defaults under it (see settings.h)
    QImage logo;                  // already 200x100
    // The journal the history shows: the one config.ini names at start-up;
    // null when it is off.
    std::unique_ptr<journal> history;
    // Why the settings open at once (no config.ini, no key anywhere, a fault
    // in the file), in one line; empty when they need not.
    QString first_start;
    bool faulty = false;  // first_start is a fault of config.ini
};

// The start-up steps before any window exists, in order: the
// "config_path: <path>" line on standard output (and "config_defaults: <path>"
// when the system's defaults are there), the settings of config.ini
// (a fault is one line "VelloQuin: error: <cause>" on standard error and the
// reason the settings open; no file or no key is only that reason), the
// journal, then the logo. Whether a key is there is seen in the file and in
// OPENAI_API_KEY (`environment`); one kept in the keyring is taken at the
// run. A logo that cannot be read is one error line and yields nothing.
std::optional<window_program_inputs> prepare_window_program(const program_locations& locations, window_console& console,
                                                            const environment_lookup& environment);

// Start-up, the window, the event loop. Returns the exit status: 0 when the
// user closed the window, 1 when start-up failed (also, first of all, when
// there is no graphical session to open a window in).
int run_window_program(int& argc, char** argv);

}  // namespace velloquin
