/*
 * Shows progress on err_ in one of two ways: with live_ set, a single line redrawn in place,
 * otherwise a new line for each status. The public methods lock mutex_, update the stored percent,
 * status or note, and draw through private helpers that rely on that lock. drawn_ records whether
 * a live line is on the screen and has to be cleared or ended before other text. Between hold()
 * and resume() nothing is redrawn, but the values are still updated, so resume() shows the latest.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>

#include "base/terminal_text.h"

namespace velloquin {

namespace {
constexpr int bar_cells = 30;
constexpr const char* clear_line = "\r\033[2K";
}  // namespace

std::string render_progress_line(double percent, const std::string& status) {
    const double clamped = std::clamp(percent, 0.0, 100.0);
    // Rounded down so that the bar is full at 100 and not before: 99.9 gives 29 of 30 cells and "
    // 99%".
    const int filled = static_cast<int>(std::floor(clamped * bar_cells / 100.0));
    std::string percent_text = std::to_string(static_cast<int>(std::floor(clamped)));
    percent_text.insert(0, 3 - std::min<std::size_t>(3, percent_text.size()), ' ');
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(bar_cells - filled), '.') + "] " + percent_text + "%  " + status;
}

std::string status_with_note(const std::string& status, const std::string& note) {
    return note.empty() ? status : status + " (" + note + ")";
}

void progress_display::status_note(const std::string& note) {
    std::lock_guard lock(mutex_);
    // Must be worked out before note_ is replaced. Without a live line, only a note's first
    // appearance prints; a changed or cleared one shows with the next status.
    const bool appears = note_.empty() && !note.empty();
    note_ = escaped_for_line(note);
    if (live_) {
        redraw();
    } else if (appears) {
        draw_status();
    }
}

void progress_display::status(const std::string& text) {
    std::lock_guard lock(mutex_);
    status_ = escaped_for_line(text);
    draw_status();
}

void progress_display::progress(double percent) {
    std::lock_guard lock(mutex_);
    percent_ = percent;
    if (live_) redraw();
}

void progress_display::show(double percent, const std::string& status_text) {
    std::lock_guard lock(mutex_);
    percent_ = percent;
    status_ = escaped_for_line(status_text);
    draw_status();
}

void progress_display::line(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (live_ && drawn_) err_ << clear_line;
    err_ << escaped_for_line(text) << '\n';
    if (live_ && drawn_) {
        redraw();
    } else {
        err_ << std::flush;
    }
}

void progress_display::finish() {
    std::lock_guard lock(mutex_);
    end_live_line();
}

void progress_display::hold() {
    std::lock_guard lock(mutex_);
    end_live_line();
    held_ = true;
}

void progress_display::resume() {
    std::lock_guard lock(mutex_);
    held_ = false;
    if (live_) redraw();
}

void progress_display::end_live_line() {
    if (live_ && drawn_) err_ << '\n' << std::flush;
    // The next redraw then starts on the fresh line, and line() has nothing to clear.
    drawn_ = false;
}

void progress_display::draw_status() {
    if (live_) {
        redraw();
    } else {
        err_ << status_with_note(status_, note_) << '\n' << std::flush;
    }
}

void progress_display::resized() {
    std::lock_guard lock(mutex_);
    if (!live_ || !drawn_ || held_) return;
    const std::size_t width = columns_ ? columns_() : 0;
    if (width > 0) {
        // A narrowed terminal may have wrapped the old line over several rows. With 100 cells
        // drawn and a width of 40, (100 - 1) / 40 = 2 rows are cleared going up, and redraw()
        // clears the topmost. The test for 0 keeps the unsigned subtraction from wrapping around.
        for (std::size_t rows = drawn_cells_ == 0 ? 0 : (drawn_cells_ - 1) / width; rows > 0; --rows) {
            err_ << clear_line << "\033[1A";
        }
    }
    redraw();
}

void progress_display::redraw() {
    if (held_) return;
    std::string line = render_progress_line(percent_, status_with_note(status_, note_));
    // The last column stays free: a line that fills it would wrap on some terminals.
    if (const std::size_t width = columns_ ? columns_() : 0; width > 1) line = fitted_to_cells(line, width - 1);
    err_ << clear_line << line << std::flush;
    // Measured after fitting, as resized() needs the width really drawn.
    drawn_cells_ = cells_of(line);
    drawn_ = true;
}

}  // namespace velloquin
