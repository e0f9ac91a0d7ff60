// The journal on its own: what it keeps, where, with which modes, how it
// reads back, how a file of an earlier version is brought up, and that every
// fault turns into one warning while the run goes on.

#include "journal/journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "journal/journal_record.h"
#include "journal/journal_schema.h"
#include "journal/journal_test_support.h"
#include "journal/sha256.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Drives the journal through its public calls and then checks the result by a second route: a
// separate SQLite connection, a stat of the files, or a fresh journal opened on the same path. A
// run starts with begin_run, which gives a record when the journal can be used and an empty
// pointer when it cannot; answers, texts and essays go through that record, while the history is
// read from the journal object. Faults are expected as lines in a notice collector, not as
// exceptions, except where the history is read. Closing order matters throughout, since SQLite's
// side files exist while a connection is open.
const std::string url = "http://127.0.0.1:9/v1/chat/completions";

// Model and token counts are fixed, so answers differ by body and content alone. The column checks
// of the first test rely on the 120 and 40 given here.
answered_request answer_for(const std::string& body, const std::string& content) {
    return {url, body, "gpt-3.5-turbo", content, chat_usage{120, 40, true}};
}

// The mask drops the file type and keeps the permission bits: a regular file's 0100600 becomes
// 0600. A failed stat gives 0, so a missing file fails an expected 0600 or 0700 instead of passing
// unnoticed.
unsigned mode_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777u) : 0u;
}

// Members are initialised in the order they are declared, so folder must stay ahead of paper and
// path, which call it. Neither parent folder of path is created here; the tests that expect a
// journal there leave that to the journal or make them first.
class Journal : public ::testing::Test {
protected:
    Journal() { write_whole_file(paper, "%PDF-1.4 the paper's bytes"); }

    // Every journal in a test reports to the same notices, so a count of lines covers all the runs
    // so far. The callback holds a pointer to notices, which as a fixture member outlives the
    // records made in the test body.
    std::unique_ptr<run_record> begin(journal& j) { return j.begin_run(paper, notices.callback()); }

    scratch_folder folder{"journal"};
    std::string paper = folder.file("paper.pdf");
    std::string path = folder.file("data/VelloQuin/journal.sqlite3");
    notice_lines notices;
};

// The inner block closes the first record and journal before the second is opened, so the answers
// found afterwards must have come from the file and not from memory.
TEST_F(Journal, AnAnswerRecordedInOneRunIsFoundByTheNextForTheSameAddressAndBodyOnly) {
    {
        journal j(path);
        const auto record = begin(j);
        ASSERT_TRUE(record) << ::testing::PrintToString(notices.lines());
        EXPECT_FALSE(record->stored_answer(url, "{\"body\":1}"));
        record->record_answer(answer_for("{\"body\":1}", "first summary"));
        record->record_answer(answer_for("{\"body\":2}", "second summary"));
    }
    journal again(path);
    const auto record = begin(again);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->stored_answer(url, "{\"body\":1}"), "first summary");
    EXPECT_EQ(record->stored_answer(url, "{\"body\":2}"), "second summary");
    // A changed port or one trailing space is enough to miss, because the lookup key is a digest
    // over the exact address and body.
    EXPECT_FALSE(record->stored_answer("http://127.0.0.1:10/v1/chat/completions", "{\"body\":1}"));
    EXPECT_FALSE(record->stored_answer(url, "{\"body\":1} "));
    EXPECT_THAT(notices.lines(), SizeIs(0));

    // What each record holds beside the answer.
    sqlite_database database(path);
    // The lowest id is the first answer recorded, the one for body 1, so the values below belong
    // to that call.
    sqlite_statement row(database,
                         "SELECT key, model, body, prompt_tokens, completion_tokens, paper_name, paper_sha256, run_id,"
                         " answered_at FROM requests ORDER BY id LIMIT 1");
    ASSERT_TRUE(row.step());
    // The key column holds the raw digest of address, newline and body, whereas paper_sha256 below
    // is kept as hexadecimal text of the digest of the paper's bytes.
    EXPECT_EQ(row.text(0), sha256(url + "\n{\"body\":1}"));
    EXPECT_EQ(row.text(1), "gpt-3.5-turbo");
    EXPECT_EQ(row.text(2), "{\"body\":1}");
    EXPECT_EQ(row.number(3), 120);
    EXPECT_EQ(row.number(4), 40);
    EXPECT_EQ(row.text(5), "paper.pdf");
    EXPECT_EQ(row.text(6), hex_text(sha256("%PDF-1.4 the paper's bytes")));
    EXPECT_GT(row.number(7), 0);
    // The clock gives no exact value to compare with, so this is a lower bound. A count in whole
    // seconds since 1970 would be about a thousand times too small to pass.
    EXPECT_GT(row.number(8), 1'700'000'000'000);
}

TEST_F(Journal, ItsFoldersAreCreatedPrivateAndItsFilesReadableByTheOwnerAlone) {
    journal j(path);
    const auto record = begin(j);
    ASSERT_TRUE(record);
    record->record_answer(answer_for("{}", "a summary"));
    EXPECT_EQ(mode_of(folder.file("data")), 0700u);
    EXPECT_EQ(mode_of(folder.file("data/VelloQuin")), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    // The record must still be alive here: SQLite normally deletes the -wal file when the last
    // connection to the database closes.
    EXPECT_EQ(mode_of(path + "-wal"), 0600u);
    EXPECT_EQ(number_in(path, "PRAGMA user_version"), journal_schema_version);
    sqlite_database database(path);
    // WAL mode is stored in the database file itself, so this separate connection sees what the
    // journal set.
    sqlite_statement mode(database, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
}

TEST_F(Journal, EssaysAreListedNewestFirstAndReadBackById) {
    journal j(path);
    EXPECT_THAT(j.essays(), SizeIs(0)) << "no file yet: no essays, and no file made";
    EXPECT_FALSE(std::filesystem::exists(path));
    // Each pass is a run of its own, and its record is destroyed before the next begins. The texts
    // have three and two words, so the word counts checked below also prove the order: the newer
    // essay, with 2, comes first.
    for (const char* text : {"One two three.", "Four five."}) {
        const auto record = begin(j);
        ASSERT_TRUE(record);
        record->record_essay({text, "gpt-3.5-turbo", "gpt-4"});
    }
    const std::vector<essay_entry> essays = j.essays();
    ASSERT_THAT(essays, SizeIs(2));
    EXPECT_GT(essays[0].id, essays[1].id);
    EXPECT_EQ(essays[0].words, 2);
    EXPECT_EQ(essays[1].words, 3);
    EXPECT_EQ(essays[0].paper_name, "paper.pdf");
    EXPECT_EQ(essays[0].chunk_model, "gpt-3.5-turbo");
    EXPECT_EQ(essays[0].final_model, "gpt-4");
    EXPECT_EQ(j.essay(essays[1].id), "One two three.");
    // The first entry has the highest id, so adding 100 gives one that no essay has.
    EXPECT_FALSE(j.essay(essays[0].id + 100));
}

TEST_F(Journal, ARemovedEssayLeavesTheHistoryButItsAnswersStayForReuse) {
    journal j(path);
    EXPECT_FALSE(j.remove_essay(1)) << "no file yet";
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        const auto record = begin(j);
        ASSERT_TRUE(record);
        record->record_answer(answer_for("{\"body\":1}", "a summary"));
        record->record_essay({"Kept.", "m1", "m2"});
    }
    {
        const auto record = begin(j);
        record->record_essay({"Removed.", "m1", "m2"});
    }
    const std::vector<essay_entry> before = j.essays();
    ASSERT_THAT(before, SizeIs(2));
    // The first entry is the newest, "Removed.", from the second run. The answer was recorded in
    // the first run, beside the essay that stays.
    EXPECT_TRUE(j.remove_essay(before[0].id));
    EXPECT_FALSE(j.remove_essay(before[0].id)) << "already gone";
    const std::vector<essay_entry> after = j.essays();
    ASSERT_THAT(after, SizeIs(1));
    EXPECT_EQ(j.essay(after[0].id), "Kept.");
    EXPECT_FALSE(j.essay(before[0].id));
    EXPECT_EQ(begin(j)->stored_answer(url, "{\"body\":1}"), "a summary") << "the answers are not the history's";
}

TEST_F(Journal, ATextIsFoundForTheSameBytesAndReadingOnlyAndALaterReadReplacesIt) {
    // Page starts are offsets into the text. "Page one. " takes 10 characters, so the second page
    // starts at 10, and the third starts there too: the second is empty, which agrees with the one
    // page without text.
    const pdf_text_result read{"Page one. Page two.", 3, 1, 1, {0, 10, 10}};
    {
        journal j(path);
        const auto record = begin(j);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->stored_text("reading A"));
        record->record_text("reading A", read);
        // Both later pages start at 9, the length of the text, so they are empty. A start equal to
        // the length is therefore valid and must not be taken for damage.
        record->record_text("reading B", {"Page one.", 3, 2, 0, {0, 9, 9}});
    }
    journal j(path);
    const auto again = begin(j);
    ASSERT_TRUE(again);
    const std::optional<pdf_text_result> found = again->stored_text("reading A");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, read.text);
    EXPECT_EQ(found->page_count, 3);
    EXPECT_EQ(found->pages_without_text, 1);
    EXPECT_EQ(found->pages_read_by_ocr, 1);
    EXPECT_EQ(found->page_starts, read.page_starts);
    EXPECT_EQ(again->stored_text("reading B")->text, "Page one.");
    EXPECT_FALSE(again->stored_text("reading C"));
    // Recording under a reading already kept replaces its row. The count below stays at 2, one
    // each for readings A and B, where an added row would make it 3.
    again->record_text("reading A", {"Read again.", 3, 0, 2, {0, 5, 6}});
    EXPECT_EQ(again->stored_text("reading A")->pages_read_by_ocr, 2);
    EXPECT_EQ(number_in(path, "SELECT count(*) FROM paper_texts"), 2);

    // Other bytes under the same name are another paper.
    write_whole_file(paper, "%PDF-1.4 the paper's bytes, edited");
    // The same journal object is used on purpose: the paper must be hashed anew for each run, or
    // the edited file would still be given the old text.
    const auto edited = begin(j);
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->stored_text("reading A"));
    EXPECT_THAT(notices.lines(), SizeIs(0));
}

// A text kept before the pages were told apart (or whose page starts do not
// fit it) is not taken: the paper is read again, so that a figure's page is known.
TEST_F(Journal, ATextWithoutPageStartsIsNotTaken) {
    journal j(path);
    const auto record = begin(j);
    ASSERT_TRUE(record);
    // Two pages with no starts at all stand for a row written before starts were kept.
    record->record_text("kept before", {"Page one. Page two.", 2, 0, 0, {}});
    record->record_text("damaged", {"Page one. Page two.", 2, 0, 0, {0, 10}});
    sqlite_database database(path);
    // The number of starts still matches the two pages, but 99 lies beyond the 19 characters of
    // the text, so a check of the count alone would let it through. Both rows must read as a plain
    // miss, without a warning.
    database.run("UPDATE paper_texts SET page_starts = '0,99' WHERE reading = 'damaged'");
    EXPECT_FALSE(record->stored_text("kept before"));
    EXPECT_FALSE(record->stored_text("damaged"));
    EXPECT_THAT(notices.lines(), SizeIs(0));
}

TEST_F(Journal, KeepsEachEssaysFiguresCheckAndTheHistoryCountsWhatWasNotFound) {
    journal j(path);
    const std::string essay = "Of 1,204 patients, 37.2% improved.";
    // Positions are a start and an end past the last character: "1,204" covers 3 to 8 and "37.2%"
    // covers 19 to 24 in the essay above.
    const std::vector<checked_figure> check = {{"1,204", 3, 8, figure_status::found, {2}},
                                               {"37.2%", 19, 24, figure_status::not_found, {}}};
    {
        const auto record = begin(j);
        ASSERT_TRUE(record);
        // Three states are told apart: no check given, a check with one figure not found, and a
        // check that saw no figures. All three come from one run, so the order of the list cannot
        // rest on the run alone.
        record->record_essay({"Checked off.", "m1", "m2"});
        record->record_essay({essay, "m1", "m2", check});
        record->record_essay({"No figures.", "m1", "m2", std::vector<checked_figure>{}});
    }
    const std::vector<essay_entry> essays = j.essays();
    ASSERT_THAT(essays, SizeIs(3));
    // Newest first reverses the order of recording: "No figures." gives 0, the checked essay gives
    // 1, and the unchecked one gives no value rather than 0.
    EXPECT_EQ(essays[0].figures_not_found, 0);
    EXPECT_EQ(essays[1].figures_not_found, 1);
    EXPECT_FALSE(essays[2].figures_not_found.has_value());
    const auto kept = j.essay_figures(essays[1].id);
    ASSERT_TRUE(kept.has_value());
    ASSERT_THAT(*kept, SizeIs(2));
    EXPECT_EQ((*kept)[1].text, "37.2%");
    EXPECT_EQ((*kept)[1].status, figure_status::not_found);
    EXPECT_EQ((*kept)[0].pages, std::vector<int>{2});
    // An empty list inside a filled optional means the check ran and saw nothing; an empty
    // optional means there was no check, or no such essay.
    EXPECT_THAT(j.essay_figures(essays[0].id), ::testing::Optional(SizeIs(0)));
    EXPECT_FALSE(j.essay_figures(essays[2].id).has_value()) << "not checked";
    EXPECT_FALSE(j.essay_figures(essays[0].id + 100).has_value()) << "no such essay";
}

// A file left by an earlier version is brought up to the current one: it
// keeps its answers and gains the essays and the papers' texts.
class JournalFromVersion : public Journal, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(JournalFromVersion, IsBroughtUpAndKeepsItsAnswers) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // SQLite takes a file of zero length as an empty database, so the migration below starts with
    // no tables.
    write_whole_file(path, "");
    {
        sqlite_database database(path);
        // The second argument stops the migration at the version under test, which leaves a file
        // as that version would have it.
        migrate_journal(database, GetParam());
        // The answer inserted next names run 1, the first row of this new table, so this insert
        // has to come first.
        sqlite_statement run(database, "INSERT INTO runs (started_at, paper_name, paper_sha256) VALUES (1, 'p', 'h')");
        run.step();
        sqlite_statement answer(database,
                                "INSERT INTO requests (key, run_id, answered_at, model, body, content, paper_name,"
                                " paper_sha256) VALUES (?, 1, 1, 'm', 'old body', 'old summary', 'p', 'h')");
        // The key is binary, hence a bound blob, and it must come from request_key: the lookup
        // after the upgrade computes the key again from address and body.
        answer.bind_blob(1, request_key(url, "old body"));
        answer.step();
    }
    // Guards the test itself: if the file were already at the current version, the upgrade would
    // go untested and the rest would still pass.
    ASSERT_EQ(number_in(path, "PRAGMA user_version"), GetParam());

    journal j(path);
    const auto record = begin(j);
    ASSERT_TRUE(record) << ::testing::PrintToString(notices.lines());
    EXPECT_EQ(record->stored_answer(url, "old body"), "old summary");
    // An essay with a figures check and a text with page starts use parts of the schema that an
    // early file may lack, so these writes show that the upgrade is complete.
    record->record_essay({"The essay.", "a", "b", std::vector<checked_figure>{}});
    record->record_text("a reading", {"The text.", 1, 0, 0, {0}});
    EXPECT_EQ(number_in(path, "PRAGMA user_version"), journal_schema_version);
    ASSERT_THAT(j.essays(), SizeIs(1));
    EXPECT_EQ(j.essays()[0].figures_not_found, 0);
    EXPECT_EQ(record->stored_text("a reading")->text, "The text.");
    EXPECT_THAT(notices.lines(), SizeIs(0));
}

// Range leaves out its end, so with the current version at 4 this runs versions 1, 2 and 3, and a
// raised version adds its predecessor without an edit here.
INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, JournalFromVersion,
                         ::testing::Range<std::int64_t>(1, journal_schema_version),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// Each way the journal can be unusable: one warning naming the file and the
// reason, then nothing more, and the caller never sees an exception.
struct fault_case {
    // Becomes part of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    // Makes the fault; returns the journal file to use.
    std::function<std::string(const scratch_folder&)> make;
    // Matched as a part of the warning, so it can be the bare SQLite message without the text
    // around it.
    const char* reason;
    // Where the fault shows: at the start of the run, or at a later write.
    bool at_start = true;
    // Handed to the journal as prepare_connection, for faults that belong to a connection and
    // cannot be left in the file beforehand.
    std::function<void(sqlite_database&)> prepare = {};
};

// The connection closes on return, so a caller can alter, damage or change the mode of the
// finished file.
std::string make_journal_file(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_whole_file(path, "");
    sqlite_database database(path);
    migrate_journal(database);
    return path;
}

const fault_case fault_cases[] = {
    {"FolderCannotBeCreated",
     [](const scratch_folder& f) {
         // A plain file stands where a folder is needed. Creating a folder below it fails even for
         // root, which a folder without write permission would not ensure.
         write_whole_file(f.file("plain-file"), "x");
         return f.file("plain-file/VelloQuin/journal.sqlite3");
     },
     "cannot create the folder"},
    {"PathIsAFolder",
     [](const scratch_folder& f) {
         std::filesystem::create_directories(f.file("a-folder"));
         return f.file("a-folder");
     },
     "unable to open database file"},
    {"NotADatabase",
     [](const scratch_folder& f) {
         write_whole_file(f.file("notes.sqlite3"), std::string(4096, 'x'));
         return f.file("notes.sqlite3");
     },
     "file is not a database"},
    {"AnotherProgramsDatabase",
     [](const scratch_folder& f) {
         write_whole_file(f.file("other.sqlite3"), "");
         sqlite_database other(f.file("other.sqlite3"));
         // A valid database whose user_version is still 0, as in a new file. The foreign table is
         // what sets it apart, so the journal must not add its own tables here.
         other.run("CREATE TABLE contacts (name TEXT)");
         return f.file("other.sqlite3");
     },
     "not a VelloQuin journal"},
    {"NewerSchema",
     [](const scratch_folder& f) {
         const std::string path = make_journal_file(f.file("newer.sqlite3"));
         sqlite_database database(path);
         // The 5 and the reason below are written out, so both need changing when the schema
         // version is raised.
         database.run("PRAGMA user_version = 5");
         return path;
     },
     "schema version 5 is newer than this program's (4)"},
    {"Corrupt",
     [](const scratch_folder& f) {
         const std::string path = make_journal_file(f.file("corrupt.sqlite3"));
         {
             sqlite_database database(path);
             // Moves everything from the log into the main file, and the next line leaves WAL
             // mode, so no intact copy of a page in the log can hide the damage. The block then
             // closes the connection before the bytes are read.
             database.run("PRAGMA wal_checkpoint(TRUNCATE)");
             database.run("PRAGMA journal_mode = DELETE");
         }
         std::string bytes = read_whole_file(path);
         // With pages of 4096 bytes this leaves the first page whole, so the file still opens as a
         // database and the damage shows when the table is read.
         bytes.replace(4096, 4096, std::string(4096, '\x5a'));  // the second page: a table's root
         write_whole_file(path, bytes);
         return path;
     },
     "malformed"},
    {"DiskFullMidRun", [](const scratch_folder& f) { return f.file("full/journal.sqlite3"); },
     "database or disk is full", false, [](sqlite_database& database) { database.run("PRAGMA max_page_count = 12"); }},
};

class JournalFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(JournalFault, WarnsOnceNamingTheFileAndReasonAndGoesQuiet) {
    const fault_case& c = GetParam();
    scratch_folder folder("journal-fault");
    const std::string paper = folder.file("paper.pdf");
    write_whole_file(paper, "%PDF-1.4");
    const std::string path = c.make(folder);
    journal_options options;
    options.prepare_connection = c.prepare;
    journal j(path, options);
    notice_lines notices;

    const auto record = j.begin_run(paper, notices.callback());
    if (c.at_start) {
        EXPECT_FALSE(record);
    } else {
        ASSERT_TRUE(record) << ::testing::PrintToString(notices.lines());
        // Each round stores over 6000 bytes of body and content, so 40 rounds ask for more than
        // 240,000. The disk-full case allows 12 pages, 49,152 bytes at 4096 each, so the fault
        // comes early and the later rounds show that a failed journal stays quiet.
        const std::string big(3000, 's');
        for (int i = 0; i < 40; ++i) {
            record->record_answer(answer_for("body " + std::to_string(i) + big, big));
            // Looked up in every round, so misses are checked both before the fault and after it.
            EXPECT_FALSE(record->stored_answer(url, "never recorded"));
            record->record_text("a reading", {big, 1, 0, 0, {0}});
            EXPECT_FALSE(record->stored_text("never read"));
        }
        record->record_essay({"The essay.", "a", "b"});
    }
    const std::vector<std::string> lines = notices.lines();
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_THAT(lines[0], ::testing::StartsWith("warning: journal \"" + path + "\": "));
    EXPECT_THAT(lines[0], HasSubstr(c.reason));
    EXPECT_THAT(lines[0], ::testing::EndsWith("; going on without it"));
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalFault, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal someone else could write is not the user's own: its answers
// could be planted. One warning naming it, the run goes on, and neither the
// file nor the folder beside it changes.
struct foreign_case {
    const char* name;
    const char* file;  // the journal, or SQLite's file beside it, that is not the user's own
    mode_t mode;
    bool owned_by_another;
    std::string reason;  // after "warning: journal \"<path>\": "; {path} stands for the journal
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the struct's raw bytes.
void PrintTo(const foreign_case& c, std::ostream* out) { *out << c.name; }

class JournalNotTheUsersOwn : public ::testing::TestWithParam<foreign_case> {};

constexpr uid_t another_user = 65534;  // nobody

TEST_P(JournalNotTheUsersOwn, IsLeftUntouchedWithOneWarning) {
    const foreign_case& c = GetParam();
    scratch_folder folder("journal-foreign");
    const std::string paper = folder.file("paper.pdf");
    write_whole_file(paper, "%PDF-1.4");
    const std::string path = make_journal_file(folder.file("journal.sqlite3"));
    // An empty suffix means the journal itself; "-wal" and "-shm" mean SQLite's files beside it.
    const std::string odd = path + c.file;
    // The side files need not exist once the connection that made the journal has closed, so an
    // empty one is put there to carry the mode or owner.
    if (!std::filesystem::exists(odd)) write_whole_file(odd, "");
    // chmod sets the mode exactly, while the mode given at creation would be cut by the umask.
    ASSERT_EQ(::chmod(odd.c_str(), c.mode), 0);
    if (c.owned_by_another) {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
        ASSERT_EQ(::chown(odd.c_str(), another_user, another_user), 0);
    }
    // One line per file with its mode, size, modification time and content digest, so a touched,
    // rewritten, added or deleted file changes the list. Sorting is needed because a directory is
    // read in no fixed order.
    const auto listing = [&folder] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            files.push_back(entry.path().filename().string() + " " + std::to_string(info.st_mode) + " " +
                            std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_nsec) + " " +
                            hex_text(sha256(read_whole_file(entry.path()))));
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> before = listing();
    journal j(path);
    notice_lines notices;

    EXPECT_FALSE(j.begin_run(paper, notices.callback()));
    // Refused once, the next run is without it at once: no second warning,
    // and its paper is not even read.
    EXPECT_FALSE(j.begin_run(folder.file("no-such-paper.pdf"), notices.callback()));
    // The history has no callback to warn through, so the same refusal reaches its caller as an
    // exception.
    EXPECT_THROW(j.essays(), journal_error);

    // The path is known at run time only, so the table holds placeholders. "{path}-wal" becomes
    // the full path of the log; a reason without a placeholder is left as it is.
    std::string reason = c.reason;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"{path}", path}, {"{uid}", std::to_string(another_user)}}) {
        if (const auto at = reason.find(from); at != std::string::npos) reason.replace(at, from.size(), to);
    }
    EXPECT_THAT(notices.lines(), ElementsAre("warning: journal \"" + path + "\": " + reason + "; going on without it"));
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalNotTheUsersOwn,
    ::testing::Values(
        foreign_case{"AnotherUsersFile", "", 0600, true, "the file belongs to another user (uid {uid})"},
        foreign_case{"WritableByEveryone", "", 0666, false, "the file can be written by other users (mode 0666)"},
        foreign_case{"WritableByItsGroup", "", 0660, false, "the file can be written by its group (mode 0660)"},
        foreign_case{"WritableByOthersOnly", "", 0602, false, "the file can be written by other users (mode 0602)"},
        foreign_case{"AnotherUsersLog", "-wal", 0600, true, "\"{path}-wal\" belongs to another user (uid {uid})"},
        foreign_case{"SharedMemoryWritableByEveryone", "-shm", 0666, false,
                     "\"{path}-shm\" can be written by other users (mode 0666)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The journal's files are the user's alone whatever the umask, and SQLite's
// files beside a journal the user opened up to reading are not.
TEST_F(Journal, ItsFilesAreTheOwnersAloneWhateverTheUmask) {
    // The masks remove nothing, then write access for group and others, then all access for both.
    // With 0000 the journal cannot lean on the umask to keep its files private.
    for (const mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(mask);
        scratch_folder fresh("journal-umask");
        const std::string created = fresh.file("new/journal.sqlite3");
        const std::string readable = make_journal_file(fresh.file("readable.sqlite3"));
        // Readable by everyone but writable by the owner alone, so the journal accepts it. SQLite
        // gives its side files the mode of the database, which would make them 0644 here; the test
        // wants 0600.
        ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
        // The umask belongs to the whole process, so it is changed after the ready-made journal is
        // in place and put back after the loop.
        const mode_t earlier = ::umask(mask);
        for (const std::string& journal_path : {created, readable}) {
            journal j(journal_path);
            const auto record = begin(j);
            ASSERT_TRUE(record) << ::testing::PrintToString(notices.lines());
            record->record_answer(answer_for("{}", "a summary"));
            // Checked while the journal and its record are open, since the side files may be gone
            // once they close.
            EXPECT_EQ(mode_of(journal_path + "-wal"), 0600u) << journal_path;
            EXPECT_EQ(mode_of(journal_path + "-shm"), 0600u) << journal_path;
        }
        ::umask(earlier);
        EXPECT_EQ(mode_of(created), 0600u);
        EXPECT_EQ(mode_of(fresh.file("new")), 0700u);
    }
}

TEST_F(Journal, LockedBeyondTheTimeoutIsAFaultLikeAnyOther) {
    {
        // Creates the file with its tables first, so the insert by the holder below has a table to
        // write to.
        journal first(path);
        ASSERT_TRUE(begin(first));
    }
    sqlite_database holder(path);
    // Takes the write lock at once and keeps it until the ROLLBACK. In WAL mode readers would
    // still get through, so it is the write at the start of a run that has to wait.
    holder.run("BEGIN IMMEDIATE");
    holder.run("INSERT INTO runs (started_at, paper_name, paper_sha256) VALUES (1, 'other', 'h')");

    journal_options options;
    options.busy_timeout = 200ms;
    journal j(path, options);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(begin(j));
    // A lower bound shows that the journal waited out its timeout instead of giving up at the
    // first refusal. The steady clock is not moved by changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    ASSERT_THAT(notices.lines(), SizeIs(1));
    EXPECT_THAT(notices.lines()[0], HasSubstr("database is locked (waited 200 ms)"));
    holder.run("ROLLBACK");
}

TEST_F(Journal, TheHistoryReportsAFaultAsAnError) {
    write_whole_file(folder.file("not-a-journal"), std::string(4096, 'x'));
    // Unlike a missing file, which gives an empty history, a file that is present but unreadable
    // as a journal must throw, so that the two are not confused.
    const journal j(folder.file("not-a-journal"));
    EXPECT_THROW(j.essays(), journal_error);
    EXPECT_THROW(j.essay(1), journal_error);
}

}  // namespace
}  // namespace velloquin
