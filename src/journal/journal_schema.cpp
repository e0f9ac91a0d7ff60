#include "journal/journal_schema.h"

#include <array>
#include <vector>

namespace velloquin {

namespace {

// The statements that bring a file from version N to N + 1, at index N. Each
// ends by setting the version it reaches.
const std::array<std::vector<const char*>, journal_schema_version> steps = {{
    {
        "PRAGMA application_id = 1448168014",  // journal_application_id
        "CREATE TABLE runs ("
        " id INTEGER PRIMARY KEY,"
        " started_at INTEGER NOT NULL,"  // milliseconds since 1970, UTC
        " paper_name TEXT NOT NULL,"
        " paper_sha256 TEXT NOT NULL)",
        "CREATE TABLE requests ("
        " id INTEGER PRIMARY KEY,"
        " key BLOB NOT NULL,"  // SHA-256 of the address, a line feed and the body
        " run_id INTEGER NOT NULL REFERENCES runs(id),"
        " answered_at INTEGER NOT NULL,"
        " model TEXT NOT NULL,"
        " body TEXT NOT NULL,"
        " content TEXT NOT NULL,"
        " prompt_tokens INTEGER,"  // null when the answer carried no usage
        " completion_tokens INTEGER,"
        " paper_name TEXT NOT NULL,"
        " paper_sha256 TEXT NOT NULL)",
        "CREATE INDEX requests_by_key ON requests(key)",
        "PRAGMA user_version = 1",
    },
    {
        "CREATE TABLE essays ("
        " id INTEGER PRIMARY KEY,"
        " run_id INTEGER NOT NULL REFERENCES runs(id),"
        " finished_at INTEGER NOT NULL,"
        " paper_name TEXT NOT NULL,"
        " paper_sha256 TEXT NOT NULL,"
        " chunk_model TEXT NOT NULL,"
        " final_model TEXT NOT NULL,"
        " words INTEGER NOT NULL,"
        " essay TEXT NOT NULL)",
        // The history reads this alone, newest first, never the essays' pages.
        "CREATE INDEX essays_by_time ON essays(finished_at, id, paper_name, chunk_model, final_model, words)",
        "PRAGMA user_version = 2",
    },
    {
        // One text for each paper and way of reading it: a later read replaces it.
        "CREATE TABLE paper_texts ("
        " id INTEGER PRIMARY KEY,"
        " paper_sha256 TEXT NOT NULL,"
        " reading TEXT NOT NULL,"  // what else decides the text: the reader's version, OCR's languages
        " read_at INTEGER NOT NULL,"
        " page_count INTEGER NOT NULL,"
        " pages_without_text INTEGER NOT NULL,"
        " pages_read_by_ocr INTEGER NOT NULL,"
        " text TEXT NOT NULL,"
        " UNIQUE (paper_sha256, reading))",
        "PRAGMA user_version = 3",
    },
    {
        // "0,1520,3311"; null for a text kept before the pages were told apart.
        "ALTER TABLE paper_texts ADD COLUMN page_starts TEXT",
        // Both null when the essay's figures were not checked.
        "ALTER TABLE essays ADD COLUMN figures_not_found INTEGER",
        "ALTER TABLE essays ADD COLUMN figures TEXT",  // kept_check_text
        "DROP INDEX essays_by_time",
        "CREATE INDEX essays_by_time"
        " ON essays(finished_at, id, paper_name, chunk_model, final_model, words, figures_not_found)",
        "PRAGMA user_version = 4",
    },
}};

static_assert(journal_application_id == 1448168014);

// Rolls the transaction back unless it was committed.
class write_transaction {
public:
    explicit write_transaction(sqlite_database& database) : database_(database) { database_.run("BEGIN IMMEDIATE"); }
    ~write_transaction() {
        if (!committed_) {
            try {
                database_.run("ROLLBACK");
            } catch (const sqlite_error&) {}
        }
    }
    write_transaction(const write_transaction&) = delete;
    write_transaction& operator=(const write_transaction&) = delete;
    void commit() {
        database_.run("COMMIT");
        committed_ = true;
    }

private:
    sqlite_database& database_;
    bool committed_ = false;
};

}  // namespace

journal_file_state inspect_journal_file(sqlite_database& database) {
    const std::int64_t application = query_number(database, "PRAGMA application_id");
    const std::int64_t version = query_number(database, "PRAGMA user_version");
    if (application == 0 && version == 0 && query_number(database, "SELECT count(*) FROM sqlite_schema") == 0) {
        return journal_file_state::empty;
    }
    if (application != journal_application_id || version < 1) return journal_file_state::foreign;
    if (version > journal_schema_version) return journal_file_state::newer;
    return version < journal_schema_version ? journal_file_state::older : journal_file_state::current;
}

void migrate_journal(sqlite_database& database, std::int64_t target) {
    write_transaction transaction(database);
    const journal_file_state state = inspect_journal_file(database);
    if (state != journal_file_state::empty && state != journal_file_state::older) return;
    for (std::int64_t version = query_number(database, "PRAGMA user_version"); version < target; ++version) {
        for (const char* statement : steps[static_cast<std::size_t>(version)]) database.run(statement);
    }
    transaction.commit();
}

}  // namespace velloquin
