// A run with the journal takes the paper's text from it when an earlier run
// read the same bytes the same way: the reader is not started, and the run
// sends the same requests and says the same lines (OCR's page count aside).
// Other bytes, other OCR settings or reuse turned off read the paper again;
// a journal fault over the text is one warning and the run goes on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>

#include "base/run_error.h"
#include "config/program_locations.h"
#include "journal/journal.h"
#include "journal/journal_test_support.h"
#include "journal/observed_run.h"
#include "pdf/pdf_text_child.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"
#include "support/page_scans.h"
#include "support/pdf_maker.h"
#include "support/run_to_file.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The real reader behind a shell that first adds a line to a file, so that
// a test can count how often the reader was started.
class counted_reader {
public:
    explicit counted_reader(std::string starts_file) : starts_file_(std::move(starts_file)) {}

    // For pdf_reader_command: the reader's arguments reach the shell as "$@".
    std::vector<std::string> command() const {
        return {"/bin/sh", "-c",
                "echo started >> '" + starts_file_ + "' && exec '" + locate_pdf_text_helper() + "' \"$@\"",
                std::string(pdf_text_helper_name)};
    }

    std::size_t starts() const { return lines_of(read_whole_file(starts_file_)).size(); }

private:
    std::string starts_file_;
};

class PaperTextReuse : public ::testing::Test {
protected:
    // A page of text, a scanned page and a blank page: OCR reads two pages,
    // finds words on one, and the run warns about both.
    PaperTextReuse() {
        write_whole_file(pdf, make_mixed_pdf({numbered_words(1400, "p"),
                                              scan_of_text("Ice left the lakes nine days earlier."), std::string()}));
    }

    run_outcome run(answer_store* store, const run_options& changes = {}) {
        service_settings settings = settings_for(service_.base_url());
        settings.concurrent_requests = 1;
        chat_client client(settings);
        run_options options = changes;
        options.final_pause = 0ms;
        options.store = store;
        options.pdf_reader_command = reader.command();
        return observed_run(pdf, client, options, service_);
    }

    std::atomic<bool> refuse_{false};
    // Each answer depends on the request alone.
    fake_service service_{[this](const recorded_request& request, std::size_t) {
        if (refuse_) {
            return error_reply(429, "You exceeded your current quota.", "insufficient_quota", "insufficient_quota");
        }
        return completion_reply("summary " + std::to_string(std::hash<std::string>{}(request.body) % 100000));
    }};
    scratch_folder folder{"paper-text-reuse"};
    std::string pdf = folder.file("paper.pdf");
    std::string journal_path = folder.file("VelloQuin/journal.sqlite3");
    counted_reader reader{folder.file("reader-starts")};
};

TEST_F(PaperTextReuse, ARepeatedRunTakesTheTextWithoutTheReaderAndSendsAndSaysTheSame) {
    const run_outcome without = run(nullptr);
    ASSERT_EQ(without.failure, "");
    ASSERT_THAT(without.notices, ::testing::ElementsAre("warning: 1 of 3 pages were read by OCR",
                                                        "warning: 1 of 3 pages of \"" + pdf +
                                                            "\" have no extractable text; the summary will miss them"));

    // The first run with the journal fails at its first request: the journal
    // holds the text and no answer, so the next run sends every request.
    journal store(journal_path);
    refuse_ = true;
    ASSERT_THAT(run(&store).failure, HasSubstr("quota"));
    refuse_ = false;
    ASSERT_EQ(reader.starts(), 2u);

    const run_outcome reused = run(&store);
    ASSERT_EQ(reused.failure, "");
    EXPECT_EQ(reader.starts(), 2u) << "the reader was started again";
    EXPECT_TRUE(reused.bodies == without.bodies) << "the same requests, byte for byte";
    EXPECT_EQ(reused.essay, without.essay);
    ASSERT_THAT(without.figures, ::testing::SizeIs(1)) << "the essay \"summary N\" has one figure";
    EXPECT_EQ(reused.figures, without.figures) << "the same check, pages included";
    EXPECT_EQ(reused.notices, without.notices);
    EXPECT_EQ(reused.traces, without.traces);

    // Only OCR's page-by-page status lines and bar are missing.
    std::vector<std::string> statuses = without.statuses;
    std::erase_if(statuses, [](const std::string& line) { return line.starts_with("Status: Reading page"); });
    ASSERT_EQ(statuses.size() + 2, without.statuses.size());
    EXPECT_EQ(reused.statuses, statuses);
    ASSERT_THAT(without.progress, ::testing::SizeIs(::testing::Gt(4u)));
    ASSERT_EQ(std::vector<double>(without.progress.begin(), without.progress.begin() + 4),
              (std::vector<double>{0.0, 50.0, 100.0, 0.0}))
        << "two pages read by OCR, then the bar back to 0 for the chunks";
    EXPECT_EQ(reused.progress, std::vector<double>(without.progress.begin() + 4, without.progress.end()));
}

// A run refused before the paper is read (no API key, no such file, not a
// PDF, an output file that cannot be written) never reaches the journal: the
// same error as without it, no journal line, no journal file.
TEST_F(PaperTextReuse, ARunRefusedBeforeReadingLeavesTheJournalAlone) {
    write_whole_file(folder.file("notes.pdf"), "plain text, not a PDF");
    struct refusal {
        std::string paper, output, api_key = test_api_key;
    };
    const std::vector<refusal> refusals = {
        {pdf, "", ""}, {folder.file("missing.pdf"), ""}, {folder.file("notes.pdf"), ""}, {pdf, folder.path().string()},
        {pdf, pdf},
    };
    journal store(journal_path);
    for (const refusal& r : refusals) {
        const auto refused = [&](answer_store* s) {
            service_settings settings = settings_for(service_.base_url());
            settings.api_key = r.api_key;
            chat_client client(settings);
            std::vector<std::string> notices;
            run_observer observer;
            observer.notice = [&](const std::string& line) { notices.push_back(line); };
            run_options options;
            options.store = s;
            options.pdf_reader_command = reader.command();
            try {
                run_to_file(r.paper, r.output, client, observer, options);
            } catch (const run_error& e) {
                notices.push_back(e.what());
            }
            return notices;
        };
        const std::vector<std::string> without = refused(nullptr);
        SCOPED_TRACE(::testing::PrintToString(without));
        ASSERT_THAT(without, ::testing::SizeIs(1));
        EXPECT_EQ(refused(&store), without);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("VelloQuin")));
    EXPECT_EQ(reader.starts(), 0u);
    EXPECT_EQ(service_.request_count(), 0u);
}

// After a first run with the default settings, the paper is run twice more
// with one thing changed: the reader starts again only when the text may
// differ, and then once (the second of the two runs takes what the first
// read), unless reuse is off.
struct reading_case {
    const char* name;
    std::function<void(run_options&, const std::string& pdf)> change;
    std::size_t reader_starts;  // over the two runs
};

const reading_case reading_cases[] = {
    {"SameBytesAndSettings", [](run_options&, const std::string&) {}, 0},
    {"OtherBytes", [](run_options&, const std::string& pdf) { write_pdf(pdf, {numbered_words(1400, "q")}); }, 1},
    {"OcrOff", [](run_options& options, const std::string&) { options.ocr.enabled = false; }, 1},
    {"OtherOcrLanguages", [](run_options& options, const std::string&) { options.ocr.languages = "eng+eng"; }, 1},
    {"ReuseOff", [](run_options& options, const std::string&) { options.reuse_summaries = false; }, 2},
};

void PrintTo(const reading_case& c, std::ostream* out) { *out << c.name; }

class PaperTextReading : public PaperTextReuse, public ::testing::WithParamInterface<reading_case> {};

TEST_P(PaperTextReading, ReadsAgainOnlyWhenTheTextMayDiffer) {
    journal store(journal_path);
    ASSERT_EQ(run(&store).failure, "");
    ASSERT_EQ(reader.starts(), 1u);
    run_options changed;
    GetParam().change(changed, pdf);
    for (int i = 0; i < 2; ++i) {
        const run_outcome outcome = run(&store, changed);
        ASSERT_EQ(outcome.failure, "");
    }
    EXPECT_EQ(reader.starts(), 1 + GetParam().reader_starts);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaperTextReading, ::testing::ValuesIn(reading_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal that fails while it looks the text up or stores it: one warning,
// then the run goes on without the journal, as with any journal fault.
struct text_fault {
    const char* name;
    // Readies the journal file; returns the options to open it with.
    std::function<journal_options(const std::string& journal_path, const std::string& pdf)> make;
    const char* reason;
};

const text_fault text_faults[] = {
    {"LookingUp",
     [](const std::string& path, const std::string& pdf) {
         journal(path).begin_run(pdf, {});
         sqlite_database(path).run("DROP TABLE paper_texts");
         return journal_options{};
     },
     "no such table: paper_texts"},
    {"StoringOnAFullDisk",
     [](const std::string& path, const std::string& pdf) {
         journal(path).begin_run(pdf, {});
         // Room for this run's own row, not for the paper's text.
         const std::int64_t pages = number_in(path, "PRAGMA page_count");
         journal_options options;
         const std::string limit = "PRAGMA max_page_count = " + std::to_string(pages + 1);
         options.prepare_connection = [limit](sqlite_database& database) { database.run(limit.c_str()); };
         return options;
     },
     "database or disk is full"},
};

void PrintTo(const text_fault& c, std::ostream* out) { *out << c.name; }

class PaperTextFault : public PaperTextReuse, public ::testing::WithParamInterface<text_fault> {};

TEST_P(PaperTextFault, IsOneWarningAndTheRunGoesOn) {
    const run_outcome without = run(nullptr);
    journal store(journal_path, GetParam().make(journal_path, pdf));
    const run_outcome with = run(&store);
    EXPECT_EQ(with.failure, "");
    EXPECT_EQ(with.essay, without.essay);
    EXPECT_TRUE(with.bodies == without.bodies);
    std::vector<std::string> notices = with.notices;
    const auto warning = std::find_if(notices.begin(), notices.end(),
                                      [](const std::string& line) { return line.starts_with("warning: journal"); });
    ASSERT_NE(warning, notices.end()) << ::testing::PrintToString(notices);
    EXPECT_THAT(*warning, StartsWith("warning: journal \"" + journal_path + "\": "));
    EXPECT_THAT(*warning, HasSubstr(GetParam().reason));
    notices.erase(warning);
    EXPECT_EQ(notices, without.notices) << "one warning and nothing else";
}

INSTANTIATE_TEST_SUITE_P(Cases, PaperTextFault, ::testing::ValuesIn(text_faults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
