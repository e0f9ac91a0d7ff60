#pragma once
// What velloquin-cli shows on standard error during a run: plain lines, or on
// a terminal a live line with a bar, the percentage and the status text.

#include <mutex>
#include <ostream>
#include <string>

namespace velloquin {

class progress_display {
public:
    progress_display(std::ostream& err, bool live) : err_(err), live_(live) {}
    ~progress_display() { finish(); }
    progress_display(const progress_display&) = delete;
    progress_display& operator=(const progress_display&) = delete;

    void status(const std::string& text);
    void progress(double percent);
    // Both at once, drawn once: what another paper's live line needs.
    void show(double percent, const std::string& status_text);
    // A line that stays: a character count, a notice, an error. Control
    // characters in `text` (and in a status) are shown escaped, so that one
    // line stays one line.
    void line(const std::string& text);
    // Ends the live line so that what follows starts on a fresh line.
    void finish();
    // The terminal is lent to something else (the essay while it is written):
    // the live line ends and is not drawn again until resume(). Lines still print.
    void hold();
    void resume();

private:
    // The live line, or the status as a plain line.
    void draw_status();
    void end_live_line();
    void redraw();

    std::ostream& err_;
    const bool live_;
    std::mutex mutex_;
    std::string status_;
    double percent_ = 0;
    bool drawn_ = false;
    bool held_ = false;
};

// The live line for a width of 30 cells: "[#########.....]  33%  Status: ..."
std::string render_progress_line(double percent, const std::string& status);

}  // namespace velloquin
