#pragma once
// The window of the probes, built and wired as the program builds it: the
// file dialogs answer with a paper, then an output file.

#include <QString>
#include <memory>
#include <vector>

#include "window/main_window.h"
#include "window/window_run.h"

namespace velloquin::bench {

class probe_window {
public:
    // Shown and active. `context` outlives the window.
    probe_window(run_context& context, QString paper, QString output);

    // "Load PDF", "Save As" and "Summarize", as a user would press them.
    void summarize();

    std::unique_ptr<main_window> window;
    window_run* run = nullptr;

private:
    std::vector<QString> answers_;
};

}  // namespace velloquin::bench
