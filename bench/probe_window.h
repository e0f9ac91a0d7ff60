#pragma once
// The window of the probes, built and wired as the program builds it: the
// file dialogs answer with a paper, then an output file.

#include <QString>
#include <cstdlib>
#include <iostream>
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

    // The window's widget named `name`, as the window names it (the name of
    // the member that holds it); ends the probe when there is none.
    template <class W>
    W& widget(const char* name) const {
        auto* found = window->findChild<W*>(QLatin1String(name));
        if (found == nullptr) {
            std::cerr << "probe_window: the window has no widget named " << name << '\n';
            std::exit(1);
        }
        return *found;
    }

    std::unique_ptr<main_window> window;
    window_run* run = nullptr;

private:
    std::vector<QString> answers_;
};

}  // namespace velloquin::bench
