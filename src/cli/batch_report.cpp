/*
 * Turns a finished batch into text. The table is built in two passes: every cell is made first, so
 * that the widest one in each column is known, and then the rows are padded and joined. The
 * counting line goes through the same results by state. Nothing is printed here; the caller gets
 * strings.
 */
#include "cli/batch_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "base/terminal_text.h"

namespace velloquin {

namespace {

constexpr const char* column_gap = "  ";

// Without usage a sum of 0 would read as a free paper, so a dash is shown instead.
std::string tokens_text(const chat_totals& spent) {
    return spent.usage_seen ? std::to_string(spent.prompt_tokens + spent.completion_tokens) : std::string("-");
}

std::string seconds_figure(std::chrono::duration<double> seconds) {
    char text[32];
    // One decimal, rounded: 83.26 becomes "83.3".
    std::snprintf(text, sizeof text, "%.1f", seconds.count());
    return text;
}

// Padding counts terminal cells: a wide character takes two.
std::string padded_right(const std::string& text, std::size_t width) {
    // Text wider than the column gets no padding; without the min the unsigned subtraction would
    // wrap to a huge length.
    return text + std::string(width - std::min(width, cells_of(text)), ' ');
}

// For the figures, so that their last digits line up: "123" in a column of 6 gets three blanks in
// front.
std::string padded_left(const std::string& text, std::size_t width) {
    return std::string(width - std::min(width, cells_of(text)), ' ') + text;
}

}  // namespace

std::string result_text(const paper_result& result, bool cancelled) {
    switch (result.state) {
        case paper_state::ok: return "ok";
        case paper_state::skipped: return "skipped (essay exists)";
        case paper_state::failed: return result.error;
        // The same state has two causes, and only the batch's cancel flag tells them apart.
        case paper_state::stopped: return cancelled ? "cancelled" : "stopped";
        // Leaves the switch for the return below, which also gives the function a value after the
        // switch.
        case paper_state::not_run: break;
    }
    return "not run";
}

std::vector<std::string> batch_table(const std::vector<listed_paper>& papers, const batch_outcome& outcome) {
    using row = std::array<std::string, 6>;
    // The header is a row like the others, so its words count towards the column widths.
    std::vector<row> rows = {{"paper", "requests", "tokens", "seconds", "figures not found", "result"}};
    // Bounded by both lists, so a shorter outcome gives fewer rows and no read past its end.
    for (std::size_t i = 0; i < papers.size() && i < outcome.papers.size(); ++i) {
        const paper_result& result = outcome.papers[i];
        // The name escaped before it is measured, as the terminal will show it.
        rows.push_back({escaped_for_line(papers[i].name), std::to_string(result.spent.requests),
                        tokens_text(result.spent), seconds_figure(result.seconds),
                        result.figures_not_found ? std::to_string(*result.figures_not_found) : std::string("-"),
                        result_text(result, outcome.cancelled)});
    }
    // Five widths for six columns: the result comes last and is neither measured nor padded.
    std::array<std::size_t, 5> widths{};
    for (const row& cells : rows) {
        for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], cells_of(cells[c]));
    }
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const row& cells : rows) {
        // Names are aligned left; the four columns after them are aligned right.
        std::string line = padded_right(cells[0], widths[0]);
        for (std::size_t c = 1; c < widths.size(); ++c) line += column_gap + padded_left(cells[c], widths[c]);
        lines.push_back(line + column_gap + cells[5]);
    }
    return lines;
}

std::string describe_papers(const batch_outcome& outcome) {
    const auto count = [&outcome](paper_state state) {
        return std::count_if(outcome.papers.begin(), outcome.papers.end(),
                             [state](const paper_result& result) { return result.state == state; });
    };
    // The five kinds cover every paper state, so the counts shown add up to the total. This order
    // is the order of the line.
    const std::array<std::pair<paper_state, const char*>, 5> kinds = {{
        {paper_state::ok, "ok"},
        {paper_state::skipped, "skipped"},
        {paper_state::failed, "failed"},
        {paper_state::stopped, outcome.cancelled ? "cancelled" : "stopped"},
        {paper_state::not_run, "not run"},
    }};
    const std::size_t total = outcome.papers.size();
    std::string line = std::to_string(total) + (total == 1 ? " paper:" : " papers:");
    // A blank before the first kind that occurs and a comma before later ones, so kinds with no
    // papers leave no stray comma.
    const char* separator = " ";
    for (const auto& [state, word] : kinds) {
        if (const auto n = count(state); n > 0) {
            line += separator + std::to_string(n) + " " + word;
            separator = ", ";
        }
    }
    return line;
}

}  // namespace velloquin
