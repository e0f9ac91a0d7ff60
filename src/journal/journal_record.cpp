/*
 * Stores one run's answers, essays and paper text in the journal, and looks up answers and texts
 * kept earlier. The constructor inserts the run's row and holds its id, which the answers and
 * essays recorded later refer to. Each lookup or record then goes through guarded, which takes the
 * mutex and runs the SQL. After the first sqlite_error there, lookups find nothing and records are
 * dropped, so the run can go on without the journal.
 */
#include "journal/journal_record.h"

#include <chrono>

#include "figures/figures_line.h"
#include "figures/kept_check.h"
#include "journal/journal.h"
#include "journal/sha256.h"
#include "pdf/page_starts.h"
#include "text/text_preparation.h"

namespace velloquin {

namespace {

// Uses the wall clock, since the stored times must still mean something to other processes and
// after a restart.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string request_key(const std::string& url, const std::string& body) {
    std::string keyed;
    keyed.reserve(url.size() + 1 + body.size());
    // The line feed keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // share one key. This holds as long as the address contains no line feed itself.
    keyed.append(url).append(1, '\n').append(body);
    return sha256(keyed);
}

journal_record::journal_record(std::unique_ptr<sqlite_database> database, std::string path, journal_options options,
                               paper_identity paper, std::function<void(const std::string&)> notice)
    : database_(std::move(database)),
      path_(std::move(path)),
      options_(std::move(options)),
      paper_(std::move(paper)),
      notice_(std::move(notice)) {
    // A fault here is thrown, not turned into the quiet state: without a run id no answer or essay
    // could be recorded.
    try {
        sqlite_statement add(*database_, "INSERT INTO runs (started_at, paper_name, paper_sha256) VALUES (?, ?, ?)");
        add.bind(1, now_ms()).bind(2, paper_.name).bind(3, paper_.sha256);
        add.step();
        // Read before any other insert on this connection, which would replace the value.
        run_id_ = database_->last_insert_id();
    } catch (const sqlite_error& error) {
        throw journal_error(journal_failure_reason(error, options_));
    }
}

template <typename Use>
void journal_record::guarded(Use use) {
    std::lock_guard lock(mutex_);
    // Must come before `use`, which dereferences database_; that pointer is null once the record
    // is quiet.
    if (quiet_) return;
    try {
        use();
    } catch (const sqlite_error& error) {
        quiet_ = true;
        // The statement was a local of `use`, so unwinding has already destroyed it when the
        // connection goes away here.
        database_.reset();
        // Called with mutex_ still held: a notice that calls back into this record would lock the
        // same non-recursive mutex again.
        if (notice_) notice_(journal_warning(path_, journal_failure_reason(error, options_)));
    }
}

std::optional<std::string> journal_record::stored_answer(const std::string& url, const std::string& body) {
    std::optional<std::string> answer;
    guarded([&] {
        // The index on key is not unique, so a request answered twice has two rows; the highest
        // id, the latest insert, wins.
        sqlite_statement find(*database_, "SELECT content FROM requests WHERE key = ? ORDER BY id DESC LIMIT 1");
        // The key is raw digest bytes in a BLOB column, and SQLite never finds a text value equal
        // to a blob.
        find.bind_blob(1, request_key(url, body));
        if (find.step()) answer = find.text(0);
    });
    // Empty both when no row matches and when the journal has failed, so a caller sees a fault as
    // a plain miss.
    return answer;
}

void journal_record::record_answer(const answered_request& answer) {
    guarded([&] {
        sqlite_statement add(*database_,
                             "INSERT INTO requests (key, run_id, answered_at, model, body, content, prompt_tokens,"
                             " completion_tokens, paper_name, paper_sha256) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        add.bind_blob(1, request_key(answer.url, answer.body))
            .bind(2, run_id_)
            .bind(3, now_ms())
            .bind(4, answer.model)
            .bind(5, answer.body)
            .bind(6, answer.content);
        // Parameters left unbound are null in SQLite, so an answer without usage stores null
        // counts, not zeros.
        if (answer.usage.present) {
            add.bind(7, std::int64_t{answer.usage.prompt_tokens}).bind(8, std::int64_t{answer.usage.completion_tokens});
        }
        add.bind(9, paper_.name).bind(10, paper_.sha256);
        add.step();
    });
}

void journal_record::record_essay(const finished_essay& essay) {
    guarded([&] {
        sqlite_statement add(*database_,
                             "INSERT INTO essays (run_id, finished_at, paper_name, paper_sha256, chunk_model,"
                             " final_model, words, essay, figures_not_found, figures)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        add.bind(1, run_id_)
            .bind(2, now_ms())
            .bind(3, paper_.name)
            .bind(4, paper_.sha256)
            .bind(5, essay.chunk_model)
            .bind(6, essay.final_model)
            .bind(7, static_cast<std::int64_t>(count_words(essay.essay)))
            .bind(8, essay.essay);
        // The count and the full check are bound together or not at all, which keeps both columns
        // null for an unchecked essay.
        if (essay.figures) {
            add.bind(9, static_cast<std::int64_t>(figures_not_found(*essay.figures)))
                .bind(10, kept_check_text(*essay.figures));
        }
        add.step();
    });
}

std::optional<pdf_text_result> journal_record::stored_text(const std::string& reading) {
    std::optional<pdf_text_result> text;
    guarded([&] {
        sqlite_statement find(*database_,
                              "SELECT text, page_count, pages_without_text, pages_read_by_ocr, page_starts"
                              " FROM paper_texts WHERE paper_sha256 = ? AND reading = ?");
        find.bind(1, paper_.sha256).bind(2, reading);
        // Leaves only the lambda; `text` stays empty and the caller gets a miss.
        if (!find.step()) return;
        pdf_text_result found{find.text(0),
                              static_cast<int>(find.number(1)),
                              static_cast<int>(find.number(2)),
                              static_cast<int>(find.number(3)),
                              {}};
        // A text kept before the pages were told apart is read again, once.
        auto starts = page_starts_from_text(find.text(4), found.page_count, found.text.size());
        if (!starts) return;
        found.page_starts = std::move(*starts);
        text = std::move(found);
    });
    return text;
}

void journal_record::record_text(const std::string& reading, const pdf_text_result& text) {
    guarded([&] {
        // The table's UNIQUE (paper_sha256, reading) makes this replace the earlier text of the
        // same paper and reading instead of adding a second row.
        sqlite_statement add(*database_,
                             "INSERT OR REPLACE INTO paper_texts (paper_sha256, reading, read_at, page_count,"
                             " pages_without_text, pages_read_by_ocr, text, page_starts)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        add.bind(1, paper_.sha256)
            .bind(2, reading)
            .bind(3, now_ms())
            .bind(4, std::int64_t{text.page_count})
            .bind(5, std::int64_t{text.pages_without_text})
            .bind(6, std::int64_t{text.pages_read_by_ocr})
            .bind(7, text.text);
        if (!text.page_starts.empty()) add.bind(8, page_starts_text(text.page_starts));
        add.step();
    });
}

}  // namespace velloquin
