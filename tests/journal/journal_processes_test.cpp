// Two programs writing one journal at the same moment (the window and the
// command line, say): neither corrupts it, and no record of either is lost.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "journal/journal.h"
#include "journal/journal_test_support.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;

constexpr int runs_per_process = 15;
constexpr int answers_per_run = 12;

// What one process does: runs that record answers and an essay, reading back
// as they go. Returns the exit status: 0 when nothing went wrong.
int write_runs(const std::string& path, const std::string& paper, const std::string& name) {
    journal j(path);
    notice_lines notices;
    for (int run = 0; run < runs_per_process; ++run) {
        const auto record = j.begin_run(paper, notices.callback());
        if (!record) return 1;
        for (int i = 0; i < answers_per_run; ++i) {
            const std::string body = name + " run " + std::to_string(run) + " request " + std::to_string(i);
            record->record_answer({"http://127.0.0.1:9/v1/chat/completions", body, "m", "answer to " + body, {}});
            if (record->stored_answer("http://127.0.0.1:9/v1/chat/completions", body) != "answer to " + body) return 2;
        }
        record->record_essay({name + " essay " + std::to_string(run), "m", "m"});
    }
    return notices.lines().empty() ? 0 : 3;
}

TEST(JournalProcesses, TwoProcessesWritingAtOnceLoseNothingAndCorruptNothing) {
    scratch_folder folder("journal-processes");
    const std::string paper = folder.file("paper.pdf");
    write_whole_file(paper, "%PDF-1.4");
    const std::string path = folder.file("VelloQuin/journal.sqlite3");

    std::vector<pid_t> children;
    for (const char* name : {"window", "cli"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(write_runs(path, paper, name));
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: could not start a run, 2: an answer read back wrong, 3: a warning";
    }

    sqlite_database database(path);
    sqlite_statement check(database, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    EXPECT_EQ(query_number(database, "SELECT count(*) FROM requests"), 2 * runs_per_process * answers_per_run);
    EXPECT_EQ(query_number(database, "SELECT count(DISTINCT body) FROM requests"),
              2 * runs_per_process * answers_per_run);
    EXPECT_EQ(query_number(database, "SELECT count(*) FROM essays"), 2 * runs_per_process);
    EXPECT_EQ(query_number(database, "SELECT count(*) FROM runs"), 2 * runs_per_process);
}

}  // namespace
}  // namespace velloquin
