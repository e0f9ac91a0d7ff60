// A run with the journal: a run repeated after a failure sends only what is
// missing, shows the same lines and progress, counts what it reused and does
// not pause before the final request when it sent nothing else;
// reuse can be turned off; an empty journal changes no request; the journal
// never holds the API key or the organization; a full journal never fails
// the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "figures/figures_line.h"
#include "journal/journal.h"
#include "journal/journal_test_support.h"
#include "journal/observed_run.h"
#include "summarize/prompt_set.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

bool is_final(const recorded_request& request) {
    const std::string message = nlohmann::json::parse(request.body)["messages"][1]["content"].get<std::string>();
    return message.rfind("Take the following", 0) == 0 || message.rfind("Essay from:", 0) == 0;
}

// Chunk summaries of 400 words, so that the pile is condensed now and then;
// each answer depends on the request alone.
fake_reply answer_by_content(const recorded_request& request) {
    const std::size_t hash = std::hash<std::string>{}(request.body);
    if (is_final(request)) return completion_reply("ESSAY " + std::to_string(hash));
    std::string summary = "S" + std::to_string(hash % 100000);
    for (int i = 0; i < 399; ++i) summary += " filler";
    return completion_reply(summary);
}

std::vector<std::string> sorted(std::vector<std::string> bodies) {
    std::sort(bodies.begin(), bodies.end());
    return bodies;
}

class JournalRun : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::vector<std::string> pages;
        for (int page = 0; page < 6; ++page) pages.push_back(numbered_words(1400, "p" + std::to_string(page) + "w"));
        write_pdf(pdf, pages);
    }

    // One run; `final_fails` refuses the final request (a quota the service
    // will not lift).
    run_outcome run(answer_store* store, bool final_fails = false, bool reuse = true, service_settings settings = {}) {
        final_fails_ = final_fails;
        if (settings.api_key.empty()) settings = settings_for(service_.base_url());
        settings.base_url = service_.base_url();
        settings.concurrent_requests = GetParam();
        chat_client client(settings);
        run_options options;
        options.final_pause = final_pause_;
        options.cancelled = cancelled_;
        options.store = store;
        options.reuse_summaries = reuse;
        options.prompts = prompts_;
        return observed_run(pdf, client, options, service_);
    }

    prompt_set prompts_ = built_in_prompts();
    std::chrono::milliseconds final_pause_ = 0ms;
    const std::atomic<bool>* cancelled_ = nullptr;
    std::atomic<bool> final_fails_{false};
    fake_service service_{[this](const recorded_request& request, std::size_t) {
        if (final_fails_ && is_final(request)) {
            return error_reply(429, "You exceeded your current quota.", "insufficient_quota", "insufficient_quota");
        }
        return answer_by_content(request);
    }};
    scratch_folder folder{"journal-run"};
    std::string pdf = folder.file("paper.pdf");
    std::string journal_path = folder.file("VelloQuin/journal.sqlite3");
};

// The journal keys on the exact request: a chunk prompt of the user's own
// sends every chunk again, while a language (which only the final request
// carries) reuses every summary made without it.
TEST_P(JournalRun, OnlyTheSameRequestIsReusedWhateverThePrompts) {
    journal store(journal_path);
    const run_outcome first = run(&store);
    ASSERT_EQ(first.failure, "");
    const std::size_t summaries = first.bodies.size() - 1;

    prompts_ = built_in_prompts(essay_style::essay, "German");
    const run_outcome in_german = run(&store);
    ASSERT_EQ(in_german.failure, "");
    ASSERT_EQ(in_german.bodies.size(), 1u);
    EXPECT_THAT(in_german.bodies[0], HasSubstr("Write the essay in German."));
    EXPECT_EQ(in_german.totals.reused, summaries);

    prompts_.chunk = parse_message_template("Summarize for an ecologist:\n{text}", "chunk.txt");
    prompts_.final = parse_message_template("Essay from:\n{text}", "final.txt");
    const run_outcome own_prompts = run(&store);
    ASSERT_EQ(own_prompts.failure, "");
    EXPECT_EQ(own_prompts.totals.reused, 0u);
    EXPECT_EQ(own_prompts.bodies.size(), first.bodies.size());
    for (const std::string& body : own_prompts.bodies) {
        EXPECT_THAT(body, ::testing::AnyOf(HasSubstr("Summarize for an ecologist:"), HasSubstr("Essay from:")));
    }
}

TEST_P(JournalRun, ARunRepeatedAfterTheFinalRequestFailedSendsOnlyTheFinalRequest) {
    journal store(journal_path);
    const run_outcome failed = run(&store, true);
    ASSERT_THAT(failed.failure, HasSubstr("final essay"));
    const std::size_t summaries = failed.bodies.size() - 1;
    ASSERT_GT(summaries, 6u) << "six chunks and at least one condensing step";

    const run_outcome resumed = run(&store);
    ASSERT_EQ(resumed.failure, "");
    ASSERT_EQ(resumed.bodies.size(), 1u);
    EXPECT_TRUE(resumed.bodies[0] == failed.bodies.back()) << "the final request";
    EXPECT_EQ(resumed.traces, failed.traces) << "a length line for every chunk-type step, reused or not";
    EXPECT_EQ(resumed.progress, failed.progress);
    EXPECT_THAT(resumed.notices,
                ElementsAre("reused " + std::to_string(summaries) + " of " + std::to_string(summaries) + " summaries"));
    EXPECT_EQ(resumed.totals.requests, 1);
    EXPECT_EQ(resumed.totals.reused, static_cast<long>(summaries));
    EXPECT_EQ(describe_totals(resumed.totals), "1 request sent, " + std::to_string(summaries) +
                                                   " answers reused, 10 prompt tokens, 5 completion tokens");

    // The essay is the one a run without the journal writes, and it is kept.
    EXPECT_EQ(resumed.essay, run(nullptr).essay);
    ASSERT_EQ(store.essays().size(), 1u);
    EXPECT_EQ(store.essay(store.essays()[0].id), resumed.essay);
    // ... with its figures check, as the run reported it.
    const auto kept = store.essay_figures(store.essays()[0].id);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size(), resumed.figures.size());
    EXPECT_EQ(store.essays()[0].figures_not_found, static_cast<std::int64_t>(figures_not_found(*kept)));

    // Run once more: a fresh essay for the price of the final request.
    EXPECT_EQ(run(&store).bodies.size(), 1u);
    EXPECT_EQ(store.essays().size(), 2u);
}

// Nothing was sent that the final request must be spaced from: no pause (an
// hour here; should the run wait, a watchdog cancels it and the test fails).
TEST_P(JournalRun, ARunThatReusedEverySummaryDoesNotPauseBeforeTheFinalRequest) {
    journal store(journal_path);
    ASSERT_THAT(run(&store, true).failure, HasSubstr("final essay"));

    std::atomic<bool> cancel{false};
    std::promise<void> finished;
    std::thread watchdog([&cancel, done = finished.get_future()] {
        if (done.wait_for(60s) == std::future_status::timeout) cancel = true;
    });
    final_pause_ = 1h;
    cancelled_ = &cancel;
    const run_outcome resumed = run(&store);
    finished.set_value();
    watchdog.join();
    EXPECT_EQ(resumed.failure, "");
    EXPECT_EQ(resumed.bodies.size(), 1u);
}

TEST_P(JournalRun, WithReuseOffEveryRequestIsSentAgainAndStillRecorded) {
    journal store(journal_path);
    const run_outcome first = run(&store);
    const run_outcome second = run(&store, false, false);
    EXPECT_EQ(second.bodies.size(), first.bodies.size());
    EXPECT_THAT(second.notices, ElementsAre());
    EXPECT_EQ(second.totals.reused, 0);
    EXPECT_EQ(number_in(journal_path, "SELECT count(*) FROM requests"),
              static_cast<std::int64_t>(2 * first.bodies.size()));
}

TEST_P(JournalRun, AnEmptyJournalChangesNoRequestAndNoLine) {
    const run_outcome without = run(nullptr);
    journal store(journal_path);
    const run_outcome with = run(&store);
    EXPECT_TRUE(sorted(with.bodies) == sorted(without.bodies));
    EXPECT_EQ(with.traces, without.traces);
    EXPECT_EQ(with.notices, without.notices);
    EXPECT_EQ(with.essay, without.essay);
    EXPECT_EQ(describe_totals(with.totals), describe_totals(without.totals));
    EXPECT_EQ(number_in(journal_path, "SELECT count(*) FROM requests"),
              static_cast<std::int64_t>(without.bodies.size()));
}

TEST_P(JournalRun, TheJournalNeverHoldsTheApiKeyOrTheOrganization) {
    journal store(journal_path);
    run(&store, false, true, settings_for("http://127.0.0.1:1/v1", "org-Journal7Secret"));
    const std::string bytes = read_whole_file(journal_path) + read_whole_file(journal_path + "-wal");
    ASSERT_THAT(bytes, HasSubstr("ESSAY"));
    EXPECT_THAT(bytes, ::testing::Not(HasSubstr(test_api_key)));
    EXPECT_THAT(bytes, ::testing::Not(HasSubstr("org-Journal7Secret")));
}

TEST_P(JournalRun, AJournalThatFillsUpMidRunNeverFailsTheRun) {
    journal_options options;
    options.prepare_connection = [](sqlite_database& database) { database.run("PRAGMA max_page_count = 14"); };
    journal store(journal_path, options);
    const run_outcome without = run(nullptr);
    const run_outcome full = run(&store);
    EXPECT_EQ(full.failure, "");
    EXPECT_EQ(full.essay, without.essay);
    EXPECT_TRUE(sorted(full.bodies) == sorted(without.bodies));
    ASSERT_THAT(full.notices, ::testing::SizeIs(1));
    EXPECT_THAT(full.notices[0], HasSubstr("database or disk is full; going on without it"));
}

INSTANTIATE_TEST_SUITE_P(OneAtATimeAndAhead, JournalRun, ::testing::Values(1, 4),
                         [](const auto& info) { return info.param == 1 ? "OneAtATime" : "FourAhead"; });

}  // namespace
}  // namespace velloquin
