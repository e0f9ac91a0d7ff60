#pragma once
// The journal's tables and their versions. PRAGMA user_version holds the
// version of a journal file; each step brings a file one version further, so
// a later version adds its columns or tables as one more step.
//
// Version 1: runs, and every answered request of a run.
// Version 2: the finished essays.
// Version 3: the text read from each paper, by its bytes and how it was read.
// Version 4: where each page of those texts starts; each essay's figures check.

#include <cstdint>

#include "journal/sqlite_database.h"

namespace velloquin {

inline constexpr std::int64_t journal_schema_version = 4;

// PRAGMA application_id of a journal file ("VQJN"), so that another
// program's database is never taken for one.
inline constexpr std::int64_t journal_application_id = 0x56514a4e;

// What is found in a file before it is used.
enum class journal_file_state { current, older, newer, empty, foreign };

journal_file_state inspect_journal_file(sqlite_database& database);

// Brings an empty or older journal up to `target` (at most
// journal_schema_version) in one transaction; a file another program has
// brought up meanwhile is left as it is. Throws sqlite_error.
void migrate_journal(sqlite_database& database, std::int64_t target = journal_schema_version);

}  // namespace velloquin
