#pragma once
// The window program from start-up to the end of its event loop.

#include <QImage>
#include <memory>
#include <optional>

#include "config/essay_settings.h"
#include "config/program_locations.h"
#include "journal/journal.h"
#include "service/chat_client.h"
#include "summarize/summarization_run.h"
#include "window/window_console.h"

namespace velloquin {

// What start-up hands to the window.
struct window_program_inputs {
    std::unique_ptr<chat_client> client;
    // The runs' options as config.ini asks (the ceiling, reuse, OCR, the
    // stream); the store is the journal once the window opens.
    run_options options;
    QImage logo;                           // already 200x100
    essay_settings essay;                  // its prompt files are read at each run
    std::unique_ptr<journal> run_journal;  // null when the journal is off
};

// The start-up steps before any window exists, in order: the
// "config_path: <path>" line on standard output, the settings of config.ini,
// the client, the journal (opened at the first run), then the logo. A failure
// is reported as one line "VelloQuin: error: <cause>" on standard error and
// yields nothing.
std::optional<window_program_inputs> prepare_window_program(const program_locations& locations,
                                                            window_console& console);

// Start-up, the window, the event loop. Returns the exit status: 0 when the
// user closed the window, 1 when start-up failed (also, first of all, when
// there is no graphical session to open a window in).
int run_window_program(int& argc, char** argv);

}  // namespace velloquin
