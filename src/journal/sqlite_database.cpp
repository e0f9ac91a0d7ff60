/*
 * Wraps one SQLite connection and its prepared statements, turning failed calls into thrown
 * sqlite_error. A statement keeps the connection's raw handle, so the database object must outlive
 * its use. The usual round is bind, step until false, then reset before binding again. run and
 * query_number go through a temporary statement of their own.
 */
#include "journal/sqlite_database.h"

#include <sqlite3.h>

namespace velloquin {

namespace {

[[noreturn]] void fail(sqlite3* db, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // The mask keeps the primary code: extended code 517 (SQLITE_BUSY_SNAPSHOT) becomes 5
    // (SQLITE_BUSY).
    throw sqlite_error(message != nullptr ? message : sqlite3_errstr(code), code & 0xff);
}

void check(sqlite3* db, int code) {
    if (code != SQLITE_OK) fail(db, code);
}

}  // namespace

sqlite_database::sqlite_database(const std::string& path, bool read_only) {
    // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX means SQLite does not
    // serialize calls, so two threads must not use this connection at once.
    const int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // The message is copied before the close frees the connection that owns it. The close must
        // happen here, because a constructor that throws never reaches its destructor.
        const sqlite_error error(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code), code & 0xff);
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
}

sqlite_database::~sqlite_database() { sqlite3_close_v2(db_); }

void sqlite_database::set_busy_timeout(std::chrono::milliseconds timeout) {
    check(db_, sqlite3_busy_timeout(db_, static_cast<int>(timeout.count())));
}

void sqlite_database::skip_checkpoint_on_close() {
    check(db_, sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr));
}

void sqlite_database::run(const char* sql) {
    sqlite_statement statement(*this, sql);
    while (statement.step()) {}
}

std::int64_t sqlite_database::changes() const { return sqlite3_changes(db_); }

std::int64_t sqlite_database::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

sqlite_statement::sqlite_statement(sqlite_database& database, const char* sql) : db_(database.handle()) {
    check(db_, sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr));
}

sqlite_statement::~sqlite_statement() { sqlite3_finalize(statement_); }

sqlite_statement& sqlite_statement::bind(int index, std::string_view text) {
    check(db_, sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

sqlite_statement& sqlite_statement::bind_blob(int index, std::string_view bytes) {
    check(db_, sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

sqlite_statement& sqlite_statement::bind(int index, std::int64_t number) {
    check(db_, sqlite3_bind_int64(statement_, index, number));
    return *this;
}

bool sqlite_statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    fail(db_, code);
}

void sqlite_statement::reset() {
    // sqlite3_reset repeats the last step's error, which step has already thrown, so its result is
    // not checked. Bindings survive a reset and are cleared separately.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string sqlite_statement::text(int column) const {
    // The blob is fetched before its size, the order SQLite advises. NULL and zero-length values
    // both give an empty string, so is_null must tell them apart.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

std::int64_t sqlite_statement::number(int column) const { return sqlite3_column_int64(statement_, column); }

bool sqlite_statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t query_number(sqlite_database& database, const char* sql) {
    sqlite_statement statement(database, sql);
    // No row and a NULL column both give 0.
    return statement.step() ? statement.number(0) : 0;
}

}  // namespace velloquin
