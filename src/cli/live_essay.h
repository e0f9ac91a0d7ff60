#pragma once
// The essay on a terminal while it is written: pieces go to standard output
// as they arrive, flushed, while the live progress line steps aside; a line
// for standard error first ends the essay's open line. What the model wrote
// is shown escaped for the terminal (base/terminal_text.h): it cannot steer it.

#include <mutex>
#include <ostream>
#include <string>

#include "base/terminal_text.h"
#include "cli/progress_display.h"

namespace velloquin {

class live_essay {
public:
    // `shares_terminal`: standard error goes to the same terminal.
    live_essay(std::ostream& out, progress_display& display, bool shares_terminal)
        : out_(out), display_(display), shares_terminal_(shares_terminal) {}

    // The next piece of the essay.
    void piece(const std::string& text);
    // The pieces so far are void: the essay starts again on a new line.
    void restart();
    // Before a line on standard error: when it shares the terminal, the
    // essay's open line ends.
    void end_line();
    // The finished essay: written whole when no piece came, then its line
    // ends as an essay written at once would; the progress line returns.
    void finish(const std::string& essay);

private:
    void end_line_locked();

    std::ostream& out_;
    progress_display& display_;
    const bool shares_terminal_;
    std::mutex mutex_;
    terminal_text_pieces shown_;
    bool started_ = false;    // a piece was written
    bool line_open_ = false;  // the last piece did not end its line
};

}  // namespace velloquin
