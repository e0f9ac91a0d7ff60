#include "journal/journal_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/text_helpers.h"
#include "journal/journal_schema.h"

namespace velloquin {

namespace {

// Creates each missing folder on the way to `folder` with mode 0700.
void make_private_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    make_private_folders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw journal_error("cannot create the folder " + in_quotes(folder.string()) + ": " + std::strerror(errno));
    }
    if (!std::filesystem::is_directory(folder, error)) {
        throw journal_error("cannot create the folder " + in_quotes(folder.string()) + ": " + std::strerror(ENOTDIR));
    }
}

// An empty file is an empty database; creating it here gives it mode 0600,
// which SQLite's own files beside it (-wal, -shm) then take over.
void make_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw journal_error(std::string("cannot create the file: ") + std::strerror(errno));
    }
}

// Throws journal_refused unless the file at `path`, when there is one, is the
// user's own and no one else may write to it: another user could otherwise
// plant answers that later runs take as paid for, or read what the journal keeps.
void check_own_file(const std::string& path, const std::string& named) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return;  // none yet; or SQLite says what is wrong
    if (status.st_uid != ::geteuid()) {
        throw journal_refused(named + " belongs to another user (uid " + std::to_string(status.st_uid) + ")");
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777u));
        throw journal_refused(named + " can be written by " +
                              ((status.st_mode & S_IWOTH) != 0 ? "other users" : "its group") + " (mode " + mode + ")");
    }
}

// The journal and SQLite's files beside it, before SQLite opens any of them.
void check_own_files(const std::string& path) {
    check_own_file(path, "the file");
    for (const char* suffix : {"-wal", "-shm"}) check_own_file(path + suffix, in_quotes(path + suffix));
}

// SQLite gives its files the journal's mode; they hold the same answers and
// are the user's alone whatever the journal's mode or the umask.
void keep_side_files_private(const std::string& path) {
    for (const char* suffix : {"-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
}

// Switching a new journal to WAL needs the file to itself and, unlike other
// statements, does not wait for another program's lock: SQLite answers
// SQLITE_BUSY at once while, say, the window creates the same new journal.
// It is tried again until the busy timeout.
void use_write_ahead_log(sqlite_database& database, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (true) {
        try {
            database.run("PRAGMA journal_mode = WAL");
            return;
        } catch (const sqlite_error& error) {
            if (error.code != SQLITE_BUSY || std::chrono::steady_clock::now() >= give_up) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::unique_ptr<sqlite_database> connect(const std::string& path, const journal_options& options) {
    check_own_files(path);
    try {
        auto database = std::make_unique<sqlite_database>(path);
        database->set_busy_timeout(options.busy_timeout);
        if (options.prepare_connection) options.prepare_connection(*database);
        // In WAL mode with synchronous = NORMAL a commit survives the
        // program's crash; only a power loss can take the last few. The log
        // is synced when it is copied into the file, every thousand pages or
        // so, not at each commit or close.
        database->run("PRAGMA synchronous = NORMAL");
        use_write_ahead_log(*database, options.busy_timeout);
        database->skip_checkpoint_on_close();
        switch (inspect_journal_file(*database)) {
            case journal_file_state::current: break;
            case journal_file_state::empty:
            case journal_file_state::older: migrate_journal(*database); break;
            case journal_file_state::newer:
                throw journal_error("its schema version " +
                                    std::to_string(query_number(*database, "PRAGMA user_version")) +
                                    " is newer than this program's (" + std::to_string(journal_schema_version) + ")");
            case journal_file_state::foreign: throw journal_error("the file is not a VelloQuin journal");
        }
        keep_side_files_private(path);
        return database;
    } catch (const sqlite_error& error) {
        throw journal_error(journal_failure_reason(error, options));
    }
}

}  // namespace

std::unique_ptr<sqlite_database> open_journal_file(const std::string& path, const journal_options& options) {
    make_private_folders(std::filesystem::path(path).parent_path());
    make_private_file(path);
    return connect(path, options);
}

std::unique_ptr<sqlite_database> open_existing_journal_file(const std::string& path, const journal_options& options) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return nullptr;
    return connect(path, options);
}

std::string journal_failure_reason(const sqlite_error& error, const journal_options& options) {
    if (error.code == SQLITE_BUSY || error.code == SQLITE_LOCKED) {
        return std::string(error.what()) + " (waited " + seconds_text(options.busy_timeout) + ")";
    }
    return error.what();
}

}  // namespace velloquin
