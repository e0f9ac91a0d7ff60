#pragma once
// Opening the journal file: its folder (mode 0700) and the file (mode 0600)
// created when missing, WAL mode, the busy timeout, the schema checked and
// brought up to date.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "journal/sqlite_database.h"

namespace velloquin {

// Why the journal cannot be used; the message is the reason alone.
struct journal_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The journal's files are not the user's alone (another user's, or writable
// by others): nothing in them may be trusted, and they stay untouched.
struct journal_refused : journal_error {
    using journal_error::journal_error;
};

struct journal_options {
    // How long a write waits for another program's lock on the journal.
    std::chrono::milliseconds busy_timeout{5000};
    // Runs on every new connection before it is used: a seam for tests
    // (a size limit that makes the journal "full", say).
    std::function<void(sqlite_database&)> prepare_connection;
};

// Opens the journal at `path` for reading and writing, creating what is
// missing. Throws journal_refused when the file (or SQLite's -wal or -shm
// beside it) belongs to another user or can be written by others (then it is
// left untouched); journal_error when the folder or file cannot be created,
// the file is not a database, is corrupt or another program's, its schema is
// newer than this program's, or it stays locked beyond the busy timeout.
// SQLite's -wal and -shm are mode 0600.
std::unique_ptr<sqlite_database> open_journal_file(const std::string& path, const journal_options& options);

// The same for a journal that must exist already: null when there is no file.
std::unique_ptr<sqlite_database> open_existing_journal_file(const std::string& path, const journal_options& options);

// The reason of a failed SQLite call as a user reads it.
std::string journal_failure_reason(const sqlite_error& error, const journal_options& options);

}  // namespace velloquin
