/*
 * Runs a batch from the command line: lists the papers, prepares the output folder, runs the batch
 * and prints the table and totals. Each paper gets an observer whose status, progress and wait
 * notes go through one shared, locked progress object, while its other lines go straight to the
 * display with the paper's name in front. The progress object redraws a live line on a terminal
 * and prints plain status lines otherwise. The exit status is worked out last, from the outcome.
 */
#include "cli/batch_cli.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/output_file.h"
#include "base/run_error.h"
#include "base/text_helpers.h"
#include "cli/batch_report.h"
#include "cli/batch_run.h"
#include "cli/paper_list.h"
#include "figures/figures_line.h"

namespace velloquin {

namespace {

// The status and progress of every paper. Plain lines carry the paper's name;
// the live line shows the batch: the papers done of all, and those running,
// by name, with their progress ("[###...]  45%  3 of 10 done; running:
// a 40%, b 12%"); the bar counts a running paper by its own progress.
class batch_progress {
public:
    // Keeps references to the display and the list, so both must outlive it. The states are sized
    // once, one per paper, and share the list's indexes.
    batch_progress(progress_display& display, bool live, const std::vector<listed_paper>& papers)
        : display_(display), live_(live), papers_(papers), states_(papers.size()) {}

    void started(std::size_t index) {
        std::lock_guard lock(mutex_);
        states_[index].running = true;
        if (live_) show();
    }

    void ended(std::size_t index) {
        // The running mark and the count change under one lock, so no redraw counts the paper
        // twice or leaves it out. A skipped paper comes here without having started and counts as
        // done too.
        std::lock_guard lock(mutex_);
        states_[index].running = false;
        ++done_;
        if (live_) show();
    }

    void status(std::size_t index, const std::string& text) {
        std::lock_guard lock(mutex_);
        states_[index].status = text;
        // In live mode the text is only stored, since the live line shows progress and notes but
        // no status.
        if (!live_) display_.status(papers_[index].name + ": " + text);
    }

    // The paper's requests wait for the rate limit (an empty note: no longer).
    void note(std::size_t index, const std::string& text) {
        std::lock_guard lock(mutex_);
        // True only when a note replaces an empty one. Plain output prints that moment alone;
        // otherwise each update of a wait would add a line.
        const bool appears = states_[index].note.empty() && !text.empty();
        states_[index].note = text;
        if (!live_) {
            if (appears) display_.status(papers_[index].name + ": " + status_with_note(states_[index].status, text));
            return;
        }
        show();
    }

    void progress(std::size_t index, double percent) {
        std::lock_guard lock(mutex_);
        states_[index].percent = percent;
        if (live_) show();
    }

private:
    struct paper_view {
        bool running = false;
        std::string status;  // the last one, for a plain line with a note
        std::string note;
        double percent = 0;
    };

    // Called with mutex_ held, as it reads every paper's state and the count.
    void show() {
        // Each done paper is worth 100 points and a running one its own percent. With four papers,
        // one done and one at 50, the bar stands at 150 / 4 = 37.5.
        double points = 100.0 * static_cast<double>(done_);
        std::string running;
        for (std::size_t i = 0; i < states_.size(); ++i) {
            if (!states_[i].running) continue;
            points += std::clamp(states_[i].percent, 0.0, 100.0);
            running += (running.empty() ? "; running: " : ", ") + papers_[i].name + " " +
                       std::to_string(static_cast<int>(std::clamp(states_[i].percent, 0.0, 100.0))) + "%" +
                       (states_[i].note.empty() ? "" : " (" + states_[i].note + ")");
        }
        // The divisor is at least 1, so an empty list does not divide by zero.
        display_.show(points / static_cast<double>(std::max<std::size_t>(papers_.size(), 1)),
                      std::to_string(done_) + " of " + std::to_string(papers_.size()) + " done" + running);
    }

    progress_display& display_;
    const bool live_;
    const std::vector<listed_paper>& papers_;
    std::mutex mutex_;
    // This and the count are guarded by mutex_, because calls come from several papers' threads.
    std::vector<paper_view> states_;
    std::size_t done_ = 0;
};

// The callbacks refer to `progress` and `display`, which must outlive the paper's run. The name
// prefix is copied into those that need it, so it survives this function's return.
run_observer paper_observer(const listed_paper& paper, std::size_t index, batch_progress& progress,
                            progress_display& display) {
    const std::string prefix = paper.name + ": ";
    run_observer observer;
    observer.status = [&progress, index](const std::string& text) { progress.status(index, text); };
    observer.progress = [&progress, index](double percent) { progress.progress(index, percent); };
    observer.rate_limit_wait = [&progress, index](std::optional<std::chrono::milliseconds> longest) {
        // No duration means the wait is over, which is passed on as an empty note and clears the
        // old one.
        progress.note(index, longest ? describe_rate_limit_wait(*longest) : std::string());
    };
    observer.trace = [&display, prefix](const std::string& line) { display.line(prefix + line); };
    observer.notice = [&display, prefix](const std::string& line) { display.line(prefix + cli_line(line)); };
    observer.retrying = [&display, prefix](const retry_notice& notice) {
        display.line(prefix + cli_line(describe_retry(notice)));
    };
    observer.figures = [&display, prefix](const std::vector<checked_figure>& figures) {
        display.line(prefix + figures_line(figures));
    };
    return observer;
}

// One line for a paper that did not end with its essay written: skipped, or
// failed. The failure that stops the batch is the batch's own error line.
void report_end(const listed_paper& paper, const paper_result& result, progress_display& display) {
    const std::string prefix = paper.name + ": ";
    if (result.state == paper_state::skipped) {
        display.line(prefix + cli_line("skipped, " + in_quotes(paper.essay_path) + " exists"));
    } else if (result.state == paper_state::failed) {
        display.line((result.stopped_batch ? std::string() : prefix) + cli_error_line(result.error));
    }
}

int exit_status(const batch_outcome& outcome, const cli_environment& environment) {
    // Tested first: a cancel leaves papers stopped or not run, which the loop below would turn
    // into a plain 1.
    if (outcome.cancelled) return environment.cancel->exit_status.load();
    for (const paper_result& result : outcome.papers) {
        // Stopped and not run count against the batch as much as failed does.
        if (result.state != paper_state::ok && result.state != paper_state::skipped) return 1;
    }
    return 0;
}

}  // namespace

int run_batch_cli(const cli_options& options, const run_options& run, chat_client& client,
                  const cli_environment& environment, progress_display& display) {
    std::vector<listed_paper> papers;
    try {
        // An output path is settled for each paper here, before anything is created on disk, so a
        // bad list ends with 2 and leaves no folder behind.
        papers = list_papers(expand_paper_arguments(options.paper_paths), options.output_dir);
    } catch (const paper_list_error& e) {
        display.line(cli_error_line(e.what()));
        return 2;
    }
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(options.output_dir, error);
    if (error) {
        display.line(
            cli_error_line("cannot create the folder " + in_quotes(options.output_dir) + ": " + error.message()));
        return 1;
    }
    // Before any paper is read or paid for.
    try {
        check_output_folder(options.output_dir);
    } catch (const run_error& e) {
        display.line(cli_error_line(e.what()));
        return 1;
    }

    batch_options batch;
    batch.jobs = options.jobs;
    batch.skip_existing = options.skip_existing;
    batch.run = run;
    // From here on `papers` must not change: the progress object and the callbacks below refer to
    // it by index.
    batch_progress progress(display, environment.err_is_terminal, papers);
    batch_observer observer;
    // These callbacks capture locals by reference; that holds because run_batch joins its worker
    // threads before it returns.
    observer.paper = [&](std::size_t index) { return paper_observer(papers[index], index, progress, display); };
    observer.started = [&](std::size_t index) { progress.started(index); };
    observer.ended = [&](std::size_t index, const paper_result& result) {
        // The paper's closing line goes out before the live line is redrawn with the new count.
        report_end(papers[index], result, display);
        progress.ended(index);
    };
    const batch_outcome outcome = run_batch(papers, client, batch, observer);

    // The live display is ended before the closing lines, which come after the last progress call.
    display.finish();
    if (outcome.cancelled) display.line(cli_line("cancelled"));
    for (const std::string& line : batch_table(papers, outcome)) display.line(line);
    // The totals are the client's own count, not a sum over the table's rows.
    display.line(cli_line(describe_papers(outcome) + "; " + describe_totals(client.totals())));
    return exit_status(outcome, environment);
}

}  // namespace velloquin
