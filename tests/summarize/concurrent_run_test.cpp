// The concurrent mode must send exactly the requests of the one-at-a-time
// run and produce the same essay, whatever order the answers arrive in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/run_error.h"
#include "summarize/summarization_run.h"
#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/run_to_file.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using namespace std::chrono_literals;

// messages[0] is the system message; index 1 picks the user message, which holds the prompt
// wrapped around the text.
std::string user_message(const recorded_request& request) {
    return nlohmann::json::parse(request.body)["messages"][1]["content"].get<std::string>();
}

// The answer depends on the request alone, never on arrival order; the
// delay varies so that later chunks often answer first. Each summary is 400
// words, so the pile is condensed every few chunks.
fake_reply answer_by_content(const recorded_request& request) {
    const std::string message = user_message(request);
    // std::hash has to be stable only within one program run, which is enough because the runs
    // that are compared happen in the same test. A hash of 1234567 gives the summary word S34567
    // and a delay of 7 ms.
    const std::size_t hash = std::hash<std::string>{}(message);
    fake_reply reply;
    // rfind from position 0 tests the prefix alone. A prompt set used with this responder needs a
    // final prompt that starts with these words, or its final request is answered with a 400-word
    // summary.
    if (message.rfind("Take the following", 0) == 0) {
        reply = completion_reply("ESSAY " + std::to_string(hash));
    } else {
        std::string summary = "S" + std::to_string(hash % 100000);
        // One marker word and 399 fillers make the 400. The length matters: it decides how often
        // the pile is condensed, and the tests count on three times.
        for (int i = 0; i < 399; ++i) summary += " filler";
        reply = completion_reply(summary);
    }
    reply.delay = std::chrono::milliseconds(hash % 40);
    return reply;
}

struct run_record {
    std::string essay;
    std::vector<std::string> bodies, traces;
    std::vector<double> progress;
};

class ConcurrentRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> pages;
        // The prefix puts the page number into each word, so the failure test can recognise the
        // fifth chunk by p4w1.
        for (int page = 0; page < 10; ++page) pages.push_back(numbered_words(1400, "p" + std::to_string(page) + "w"));
        write_pdf(pdf, pages);
    }

    // Does one whole run against a fake service of its own, so the bodies of two runs never mix.
    // When the run fails, its exception passes through to the test and no record is returned.
    run_record run_with(int concurrent, const fake_service::responder& respond, const std::string& output,
                        const prompt_set& prompts = built_in_prompts()) {
        fake_service service(respond);
        service_settings settings;
        settings.api_key = "sk-concurrency";
        settings.base_url = service.base_url();
        settings.concurrent_requests = concurrent;
        chat_client client(settings);
        run_record record;
        run_observer observer;
        observer.trace = [&](const std::string& line) { record.traces.push_back(line); };
        observer.progress = [&](double p) { record.progress.push_back(p); };
        run_options options;
        options.final_pause = 0ms;
        options.prompts = prompts;
        record.essay = testing::run_to_file(pdf, output, client, observer, options);
        for (const auto& request : service.requests()) record.bodies.push_back(request.body);
        return record;
    }

    // Must stay above pdf, whose initialiser asks this folder for a path; members are initialised
    // in the order they are declared.
    scratch_folder folder{"concurrent"};
    std::string pdf = folder.file("paper.pdf");
};

TEST_F(ConcurrentRun, SendsTheSameRequestsAndWritesTheSameEssayAsOneAtATime) {
    const auto respond = [](const recorded_request& request, std::size_t) { return answer_by_content(request); };
    const run_record one = run_with(1, respond, folder.file("one.txt"));
    const run_record four = run_with(4, respond, folder.file("four.txt"));

    ASSERT_EQ(one.bodies.size(), 10u + 3u + 1u);  // ten chunks, three condensings, the final request
    EXPECT_EQ(four.essay, one.essay);
    EXPECT_EQ(four.traces, one.traces);
    EXPECT_EQ(four.progress, one.progress);
    EXPECT_EQ(four.bodies.back(), one.bodies.back());  // the final request comes last in both
    // With four requests in flight the arrival order may differ from run to run, so the bodies are
    // compared as sorted copies. A request sent twice or left out still shows, because the sorted
    // lists must match entry for entry.
    auto sorted_one = one.bodies, sorted_four = four.bodies;
    std::sort(sorted_one.begin(), sorted_one.end());
    std::sort(sorted_four.begin(), sorted_four.end());
    EXPECT_EQ(sorted_four, sorted_one);
    EXPECT_EQ(read_whole_file(folder.file("four.txt")), one.essay);
}

// A prompt set of the user's own reaches every request: the chunks sent ahead,
// the condensing requests and the final one.
TEST_F(ConcurrentRun, EveryRequestUsesTheRunsPrompts) {
    prompt_set prompts;
    prompts.system = "Own system.";
    prompts.chunk = {"CHUNK [", "]"};
    // The text goes between the two parts.
    prompts.final = {"Take the following as FINAL [", "]"};  // answered as the final request
    const auto respond = [](const recorded_request& request, std::size_t) { return answer_by_content(request); };
    for (const int concurrent : {1, 4}) {
        SCOPED_TRACE(concurrent);
        const run_record run = run_with(concurrent, respond, "", prompts);
        // Stops here on a wrong count, since the loop below takes the last body for the final
        // request.
        ASSERT_EQ(run.bodies.size(), 10u + 3u + 1u);
        for (std::size_t i = 0; i < run.bodies.size(); ++i) {
            const auto body = nlohmann::json::parse(run.bodies[i]);
            EXPECT_EQ(body["messages"][0]["content"], "Own system.");
            const std::string user = body["messages"][1]["content"];
            // The condensing requests are expected to start with the chunk prompt too, so only the
            // last body may differ.
            EXPECT_EQ(user.rfind(i + 1 == run.bodies.size() ? "Take the following as FINAL [" : "CHUNK [", 0), 0u)
                << user;
            EXPECT_EQ(user.back(), ']');
        }
    }
}

TEST_F(ConcurrentRun, AFailureWithRequestsInFlightEndsTheRunWithThatError) {
    const auto respond = [](const recorded_request& request, std::size_t) {
        // The trailing space keeps p4w10 and the like from matching. The first form finds the word
        // inside the text, the second finds it right after the blank line that ends the prompt's
        // lead.
        if (user_message(request).find(" p4w1 ") != std::string::npos ||
            user_message(request).find("\n\np4w1 ") != std::string::npos) {
            return error_reply(400, "Chunk five is refused.", "invalid_request_error");
        }
        fake_reply reply = answer_by_content(request);
        // The refusal carries no such delay, so it can come back while the other chunks are still
        // waiting for their answers.
        reply.delay = 200ms;
        return reply;
    };
    const std::string output = folder.file("essay.txt");
    try {
        run_with(4, respond, output);
        ADD_FAILURE() << "no error";
    } catch (const run_error& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("chunk 5 of 10: HTTP 400"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Chunk five is refused."));
    }
    // A failed run must leave no essay file behind.
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace velloquin
