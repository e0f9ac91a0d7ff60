// A run whose final essay is streamed: the pieces add up to the essay, the
// essay and its file are byte for byte those of the same answers unstreamed,
// only the final request changes, and a cancel leaves no file behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/run_error.h"
#include "summarize/summarization_run.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/pdf_maker.h"
#include "support/run_to_file.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using std::chrono::milliseconds;

// Holds characters of two, three and four bytes, so small network pieces split them. Joined, these
// must equal the essay below; change both together.
const std::vector<std::string> essay_pieces = {"The essay ", "\xE2\x80\x94 a na\xC3\xAFve ", "study.\n\n",
                                               "Second paragraph, \xF0\x9F\x93\x84 and all."};
const std::string essay = "The essay \xE2\x80\x94 a na\xC3\xAFve study.\n\nSecond paragraph, \xF0\x9F\x93\x84 and all.";

// Directory iteration has no fixed order, hence the sort. Listing everything also shows leftover
// temporary files, whatever their names.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool is_final(const recorded_request& request) {
    return request.body.find("Take the following concatenation") != std::string::npos;
}

// What a text area shows when it appends pieces and clears on a restart.
struct shown_essay {
    std::string text;
    int restarts = 0;
    std::vector<std::string> events;  // "status", "piece", "restart", "essay"
    std::string delivered;

    // The callbacks keep a pointer to this object, so it has to outlive the run that uses them.
    run_observer observer() {
        run_observer o;
        o.status = [this](const std::string&) { events.push_back("status"); };
        o.essay_piece = [this](const std::string& piece) {
            text += piece;
            // Neighbouring pieces are folded into one event, so the sequence does not depend on
            // how the answer was cut up. back() needs an earlier event: a status has to come
            // before the first piece.
            if (events.back() != "piece") events.push_back("piece");
        };
        o.essay_restart = [this] {
            text.clear();
            ++restarts;
            events.push_back("restart");
        };
        o.essay = [this](const std::string& whole) {
            delivered = whole;
            events.push_back("essay");
        };
        return o;
    }
};

struct streamed_run_case {
    std::string name;
    std::vector<fake_reply> final_replies;  // reply i answers final attempt i
    int restarts;
};

void PrintTo(const streamed_run_case& c, std::ostream* out) { *out << c.name; }

// Works on its own copy of the reply, so the one passed in is left as it was.
fake_reply cut(fake_reply reply) {
    reply.drop_connection = true;
    return reply;
}

class StreamedRun : public ::testing::TestWithParam<streamed_run_case> {
protected:
    struct outcome {
        std::string essay, file;
        std::vector<recorded_request> requests;
    };

    // Makes one complete run with its own service and client, and returns the essay, the file's
    // bytes and the recorded requests. Calling it twice with different stream values gives the
    // pair to compare; the observer's view is left in shown.
    outcome run(bool stream, const std::vector<fake_reply>& final_replies, shown_essay& shown) {
        // Declared before the service so that it outlives the handler, which holds it by
        // reference.
        std::size_t final_attempts = 0;
        fake_service service([&](const recorded_request& request, std::size_t index) {
            if (!is_final(request)) return completion_reply("summary " + std::to_string(index + 1));
            // Attempts beyond the list get the last reply again, so the list must not be empty. A
            // surplus attempt then shows in the request count rather than as an index out of
            // range.
            return final_replies[std::min(final_attempts++, final_replies.size() - 1)];
        });
        service_settings settings;
        settings.api_key = "sk-test-secret";
        settings.base_url = service.base_url();
        settings.concurrent_requests = 1;  // the summaries are numbered in the order the service receives them
        client_hooks hooks;
        // Waits made through this hook take no time, so the case that sends its request again does
        // not slow the test.
        hooks.sleep = [](milliseconds) {};
        chat_client client(settings, hooks);
        run_options options;
        options.final_pause = milliseconds(0);
        options.stream = stream;
        // Two names, so the second run does not write over the first one's file.
        const std::string out = folder.file(stream ? "streamed.txt" : "whole.txt");
        outcome result;
        result.essay = run_to_file(pdf, out, client, shown.observer(), options);
        result.file = read_whole_file(out);
        result.requests = service.requests();
        return result;
    }

    // 2801 words make three chunks, whose short summaries need no condensing: three chunk requests
    // come before the final one.
    void SetUp() override { write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")}); }

    // Has to stay above pdf: members are initialized in the order of declaration, and the path is
    // built from this folder.
    scratch_folder folder{"streamed-run"};
    std::string pdf = folder.file("paper.pdf");
};

TEST_P(StreamedRun, WritesTheEssayTheSameAnswersGiveUnstreamed) {
    const streamed_run_case& c = GetParam();
    shown_essay whole_shown, streamed_shown;
    const outcome whole = run(false, {completion_reply(essay)}, whole_shown);
    const outcome streamed = run(true, c.final_replies, streamed_shown);

    EXPECT_EQ(whole.essay, essay);
    EXPECT_EQ(streamed.essay, whole.essay);
    EXPECT_EQ(streamed.file, whole.file);
    EXPECT_EQ(streamed_shown.delivered, essay);
    EXPECT_EQ(streamed_shown.text, essay) << "the pieces add up to the essay";
    EXPECT_EQ(streamed_shown.restarts, c.restarts);
    EXPECT_EQ(whole_shown.text, "") << "no pieces without streaming";
    // Statuses up to Finalizing, the pieces, Done, then the essay.
    const std::vector<std::string>& events = streamed_shown.events;
    // The reverse search finds the last status, base() points one past it, and stepping back lands
    // on it. In "status, piece, status, essay" that is the second status, so the entry before it
    // must be a piece and the last one the essay.
    const auto done = std::find(events.rbegin(), events.rend(), "status").base() - 1;
    EXPECT_EQ(events.back(), "essay");
    EXPECT_EQ(*(done - 1), "piece");

    // Only the final request differs, and only by its two added fields.
    ASSERT_EQ(whole.requests.size(), 4u);
    // The cut case has two final replies and so expects five requests; the others expect four.
    ASSERT_EQ(streamed.requests.size(), 3u + c.final_replies.size());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(streamed.requests[i].body, whole.requests[i].body);
    const std::string whole_final = whole.requests[3].body;
    // Takes off the closing brace, adds the two fields and closes the object again. The comparison
    // is of bytes, so the order of the fields counts.
    EXPECT_EQ(streamed.requests[3].body, whole_final.substr(0, whole_final.size() - 1) +
                                             R"(,"stream":true,"stream_options":{"include_usage":true}})");
}

// The cut case ends after 700 bytes of events and then gets the whole answer, so the text already
// shown has to be cleared once or the essay would start twice. The last case answers a streaming
// request with an ordinary reply, which must still reach the observer as a piece.
INSTANTIATE_TEST_SUITE_P(
    answers, StreamedRun,
    ::testing::Values(streamed_run_case{"in_word_pieces", {streamed_reply(answer_events(essay_pieces))}, 0},
                      streamed_run_case{"one_byte_at_a_time", {streamed_reply(answer_events(essay_pieces), {1})}, 0},
                      streamed_run_case{"cut_then_sent_again",
                                        {cut(streamed_reply(answer_events(essay_pieces).substr(0, 700), {100})),
                                         streamed_reply(answer_events(essay_pieces), {3})},
                                        1},
                      streamed_run_case{"service_that_does_not_stream", {completion_reply(essay)}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(StreamedRunCancel, EndsTheStreamAndWritesNoFile) {
    fake_service service([](const recorded_request& request, std::size_t) {
        if (!is_final(request)) return completion_reply("summary");
        fake_reply reply = streamed_reply(content_event("The essay "));
        // The closing event carries a delay of 30 seconds, so the answer is still unfinished when
        // the first piece sets the cancel flag.
        reply.stream.push_back({"data: [DONE]\n\n", milliseconds(30000)});
        return reply;
    });
    scratch_folder folder{"streamed-cancel"};
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"A few words of a paper."});
    const std::string out = folder.file("essay.txt");
    // A file already at the destination shows whether a cancelled run touches it: the old text
    // must survive.
    write_whole_file(out, "an earlier essay");
    service_settings settings;
    settings.api_key = "sk-test-secret";
    settings.base_url = service.base_url();
    chat_client client(settings);
    std::atomic<bool> cancelled{false};
    run_options options;
    options.final_pause = milliseconds(0);
    options.stream = true;
    // The run is given a pointer, so the flag must live until the run ends. It is atomic because
    // it may be read on another thread than the one that sets it.
    options.cancelled = &cancelled;
    shown_essay shown;
    run_observer observer = shown.observer();
    // Replaces only the piece callback; the others still write to shown, which is how the test
    // sees that no essay was delivered.
    observer.essay_piece = [&](const std::string& piece) {
        shown.text += piece;
        cancelled = true;  // Esc while the essay is being written
    };

    EXPECT_THROW(run_to_file(pdf, out, client, observer, options), run_cancelled);
    EXPECT_EQ(shown.text, "The essay ");
    EXPECT_EQ(shown.delivered, "");
    EXPECT_EQ(read_whole_file(out), "an earlier essay");
    // Just these two names: no partly written essay may stay in the folder under another name.
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>({"essay.txt", "paper.pdf"}));
}

}  // namespace
}  // namespace velloquin
