#pragma once
// Shared pieces of the journal tests: a paper file to run on, notices
// collected from any thread, and a direct look into a journal file.

#include <mutex>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/sqlite_database.h"

namespace velloquin::testing {

class notice_lines {
public:
    std::function<void(const std::string&)> callback() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The single number a constant query gives on a file, read apart from the
// journal's own code.
inline std::int64_t number_in(const std::string& path, const char* sql) {
    sqlite_database database(path);
    return query_number(database, sql);
}

}  // namespace velloquin::testing
