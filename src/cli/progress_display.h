#pragma once
// What velloquin-cli shows on standard error during a run: plain lines, or on
// a terminal a live line with a bar, the percentage and the status text. The
// live line is cut to the terminal's width, so it never wraps into copies
// that the next draw cannot clear.

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace velloquin {

class progress_display {
public:
    // `columns` gives the terminal's width (0 or empty: not known, nothing is cut).
    progress_display(std::ostream& err, bool live, std::function<std::size_t()> columns = {})
        : err_(err), live_(live), columns_(std::move(columns)) {}
    ~progress_display() { finish(); }
    progress_display(const progress_display&) = delete;
    progress_display& operator=(const progress_display&) = delete;

    void status(const std::string& text);
    // A note after the status, "(rate limit: waiting 12 s)", until an empty
    // one clears it. The live line shows each change; as plain lines the
    // status is written again with its note only when a note appears.
    void status_note(const std::string& note);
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
    // The terminal's width changed: the live line is drawn again to fit. A
    // terminal that rewraps its lines on a resize (most do) may have spread
    // the old line over several rows; they are cleared first.
    void resized();

private:
    // The live line, or the status as a plain line.
    void draw_status();
    void end_live_line();
    void redraw();

    std::ostream& err_;
    const bool live_;
    const std::function<std::size_t()> columns_;
    std::mutex mutex_;
    std::string status_;
    std::string note_;
    double percent_ = 0;
    bool drawn_ = false;
    std::size_t drawn_cells_ = 0;  // the width of the live line as last drawn
    bool held_ = false;
};

// The live line for a width of 30 cells: "[#########.....]  33%  Status: ..."
std::string render_progress_line(double percent, const std::string& status);

// "Status: Summarizing... (rate limit: waiting 12 s)"; the status alone when
// the note is empty.
std::string status_with_note(const std::string& status, const std::string& note);

}  // namespace velloquin
