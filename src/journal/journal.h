#pragma once
// The run journal: every answered request and every finished essay, kept in
// an SQLite file that several programs may use at once. A run takes the
// journal as its answer_store; the history reads the essays back.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_file.h"
#include "summarize/answer_store.h"

namespace velloquin {

// One finished essay as the history lists it.
struct essay_entry {
    std::int64_t id = 0;
    std::int64_t finished_at = 0;  // milliseconds since 1970, UTC
    std::string paper_name;
    std::string chunk_model;
    std::string final_model;
    std::int64_t words = 0;
    // Figures of the essay the paper does not state; none when not checked.
    std::optional<std::int64_t> figures_not_found;
};

class journal final : public answer_store {
public:
    explicit journal(std::string path, journal_options options = {});

    const std::string& path() const { return path_; }

    // Opens the file (creating it when missing) for this run alone; a fault
    // here or later turns into one warning line through `notice` and the run
    // goes on without the journal. Files that are not the user's alone are
    // refused once: every later run (the next papers of a batch) is then
    // without the journal at once, with no warning and the paper not read.
    std::unique_ptr<run_record> begin_run(const std::string& paper_path,
                                          std::function<void(const std::string&)> notice) override;

    // The essays, newest first; none when there is no journal file yet.
    // Throws journal_error.
    std::vector<essay_entry> essays() const;
    // The essay with `id`, if there is one. Throws journal_error.
    std::optional<std::string> essay(std::int64_t id) const;
    // The figures check of the essay with `id`, if there is such an essay and
    // its figures were checked. Throws journal_error.
    std::optional<std::vector<checked_figure>> essay_figures(std::int64_t id) const;

    // Takes the essay with `id` out of the history; the answers it was made
    // from stay for reuse. False when there was no such essay. Throws
    // journal_error.
    bool remove_essay(std::int64_t id) const;

private:
    std::string path_;
    journal_options options_;
    std::atomic<bool> refused_{false};  // a run was refused the files; runs begin on several threads
};

// "2026-12-14 10:58": a journal time (milliseconds since 1970, UTC) in local
// time, as both histories show it; "?" for a time before 2000 or after 9999,
// which no run stored.
std::string local_date_time(std::int64_t milliseconds);

// "warning: journal \"<path>\": <reason>; going on without it"
std::string journal_warning(const std::string& path, const std::string& reason);

}  // namespace velloquin
