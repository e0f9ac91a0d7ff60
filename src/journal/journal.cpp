/*
 * Records runs in a database file, and lists, returns and deletes the essays stored there.
 * begin_run identifies the paper, opens the file and hands out a record; a journal failure there
 * becomes a notice and a null result, so the run can go on. The other methods open the existing
 * file anew for each call, give an empty result when there is no database, and pass database
 * errors on as journal_error. Once a refusal is caught, refused_ makes later begin_run calls
 * return null at once.
 */
#include "journal/journal.h"

#include <array>
#include <ctime>
#include <filesystem>

#include "base/text_helpers.h"
#include "figures/kept_check.h"
#include "journal/journal_record.h"
#include "journal/sha256.h"

namespace velloquin {

std::string local_date_time(std::int64_t milliseconds) {
    // 2000-01-01 and 10000-01-01, UTC: a time outside was not stored by a run.
    constexpr std::int64_t earliest = 946'684'800'000, end = 253'402'300'800'000;
    // The bounds are in UTC but the text is local, so the earliest moment still reads as 1999 west
    // of Greenwich.
    if (milliseconds < earliest || milliseconds >= end) return "?";
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm local{};
    // localtime_r fills the caller's own struct, whereas localtime shares one between threads.
    if (localtime_r(&seconds, &local) == nullptr) return "?";
    std::array<char, 32> text{};
    const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
    return {text.data(), size};
}

std::string journal_warning(const std::string& path, const std::string& reason) {
    return "warning: journal " + in_quotes(path) + ": " + reason + "; going on without it";
}

journal::journal(std::string path, journal_options options) : path_(std::move(path)), options_(std::move(options)) {}

std::unique_ptr<run_record> journal::begin_run(const std::string& paper_path,
                                               std::function<void(const std::string&)> notice) {
    if (refused_) return nullptr;  // said once already
    try {
        std::string paper_hash;
        // The paper is hashed before the journal is opened, so an unreadable paper leaves the file
        // untouched. The error is rethrown as journal_error for the outer handlers to report.
        try {
            paper_hash = hex_text(sha256_of_file(paper_path));
        } catch (const std::runtime_error& error) {
            throw journal_error("cannot read the paper " + in_quotes(paper_path) + ": " + error.what());
        }
        const paper_identity paper{std::filesystem::path(paper_path).filename().string(), std::move(paper_hash)};
        return std::make_unique<journal_record>(open_journal_file(path_, options_), path_, options_, paper, notice);
    } catch (const journal_refused& error) {
        // exchange returns the earlier value, so if several calls are refused at the same time
        // only the first gives the notice.
        if (!refused_.exchange(true) && notice) notice(journal_warning(path_, error.what()));
        return nullptr;
    } catch (const journal_error& error) {
        // refused_ stays unset here, so the next run tries the journal again and may warn again.
        if (notice) notice(journal_warning(path_, error.what()));
        return nullptr;
    }
}

std::vector<essay_entry> journal::essays() const {
    const std::unique_ptr<sqlite_database> database = open_existing_journal_file(path_, options_);
    std::vector<essay_entry> entries;
    if (!database) return entries;
    try {
        // Newest first, with the id deciding between equal times. The columns are read by position
        // below, so their order must change together with the indexes.
        sqlite_statement list(*database,
                              "SELECT id, finished_at, paper_name, chunk_model, final_model, words, figures_not_found"
                              " FROM essays ORDER BY finished_at DESC, id DESC");
        while (list.step()) {
            // A null count is kept as nullopt, so an essay without a figures check differs from
            // one with 0 figures missing.
            entries.push_back({list.number(0), list.number(1), list.text(2), list.text(3), list.text(4), list.number(5),
                               list.is_null(6) ? std::nullopt : std::optional<std::int64_t>(list.number(6))});
        }
    } catch (const sqlite_error& error) {
        throw journal_error(journal_failure_reason(error, options_));
    }
    return entries;
}

std::optional<std::string> journal::essay(std::int64_t id) const {
    const std::unique_ptr<sqlite_database> database = open_existing_journal_file(path_, options_);
    if (!database) return std::nullopt;
    try {
        sqlite_statement find(*database, "SELECT essay FROM essays WHERE id = ?");
        find.bind(1, id);
        // No such id gives nullopt, which is distinct from a stored essay that is empty.
        if (!find.step()) return std::nullopt;
        return find.text(0);
    } catch (const sqlite_error& error) {
        throw journal_error(journal_failure_reason(error, options_));
    }
}

std::optional<std::vector<checked_figure>> journal::essay_figures(std::int64_t id) const {
    const std::unique_ptr<sqlite_database> database = open_existing_journal_file(path_, options_);
    if (!database) return std::nullopt;
    try {
        sqlite_statement find(*database, "SELECT essay, figures FROM essays WHERE id = ?");
        find.bind(1, id);
        // step has to run first, as it moves to the row whose column is then tested.
        if (!find.step() || find.is_null(1)) return std::nullopt;
        // Essay and check come from the same row, as the kept offsets only make sense in that
        // essay. A check that does not fit gives nullopt too.
        return check_from_kept_text(find.text(1), find.text(0));
    } catch (const sqlite_error& error) {
        throw journal_error(journal_failure_reason(error, options_));
    }
}

bool journal::remove_essay(std::int64_t id) const {
    const std::unique_ptr<sqlite_database> database = open_existing_journal_file(path_, options_);
    if (!database) return false;
    try {
        sqlite_statement remove(*database, "DELETE FROM essays WHERE id = ?");
        remove.bind(1, id);
        remove.step();
        // A delete that matches no row is no error, so the count of changed rows tells whether the
        // essay existed.
        return database->changes() > 0;
    } catch (const sqlite_error& error) {
        throw journal_error(journal_failure_reason(error, options_));
    }
}

}  // namespace velloquin
