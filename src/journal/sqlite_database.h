#pragma once
// A small RAII wrapper over SQLite's C API: a database connection and its
// prepared statements. Values are only ever bound to parameters; no SQL is
// built from strings.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velloquin {

// A failed SQLite call: SQLite's own message and its primary result code.
struct sqlite_error : std::runtime_error {
    sqlite_error(const std::string& message, int code) : std::runtime_error(message), code(code) {}
    int code;
};

class sqlite_database {
public:
    // Opens an existing file for reading and writing. Throws sqlite_error.
    explicit sqlite_database(const std::string& path, bool read_only = false);
    ~sqlite_database();
    sqlite_database(const sqlite_database&) = delete;
    sqlite_database& operator=(const sqlite_database&) = delete;

    // How long a statement waits for another connection's lock.
    void set_busy_timeout(std::chrono::milliseconds timeout);

    // Leaves the write-ahead log as it is when this, the last connection,
    // closes, instead of copying it into the file there and then (with two
    // syncs); a later commit copies it once the log has grown.
    void skip_checkpoint_on_close();

    // Runs one constant statement that returns no rows (or whose rows do not
    // matter, like a PRAGMA that echoes its value). Throws sqlite_error.
    void run(const char* sql);

    sqlite3* handle() const { return db_; }
    std::int64_t last_insert_id() const;
    // Rows the last INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;

private:
    sqlite3* db_ = nullptr;
};

class sqlite_statement {
public:
    // Prepares one constant statement. Throws sqlite_error.
    sqlite_statement(sqlite_database& database, const char* sql);
    ~sqlite_statement();
    sqlite_statement(const sqlite_statement&) = delete;
    sqlite_statement& operator=(const sqlite_statement&) = delete;

    // Parameters are numbered from 1. The bound text is copied.
    sqlite_statement& bind(int index, std::string_view text);
    sqlite_statement& bind_blob(int index, std::string_view bytes);
    sqlite_statement& bind(int index, std::int64_t number);

    // Steps once: true when a row is ready, false when done. Throws sqlite_error.
    bool step();
    // Ready for another round of binds and steps.
    void reset();

    // Columns of the current row, numbered from 0.
    std::string text(int column) const;
    std::int64_t number(int column) const;
    bool is_null(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// The single integer a statement such as "PRAGMA user_version" returns.
std::int64_t query_number(sqlite_database& database, const char* sql);

}  // namespace velloquin
