// The estimate of a run against a real run whose every summary comes back at
// full length: the same requests, the same length lines, the prompt tokens
// of exactly what was sent.

#include "summarize/run_estimate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "summarize/request_ceiling.h"
#include "summarize/summarization_run.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"
#include "text/text_preparation.h"

namespace velloquin::testing {
namespace {

// 200 words, 800 characters: what the estimate takes a summary to be, the
// longest 200 tokens can be.
std::string full_length_summary() {
    // 199 times "abc " is 796 characters, which leaves "zzzz" as the 200th word. At four
    // characters to a token the 800 make 200 tokens.
    std::string summary;
    for (int word = 0; word < 199; ++word) summary += "abc ";
    return summary + std::string(800 - summary.size(), 'z');
}

// Characters of the messages of a request, rounded up to tokens of 4.
long prompt_tokens_of(const recorded_request& request) {
    // Code points are counted, not bytes, and the messages are added up before the one rounding:
    // contents of 5 and 6 characters make 11, so 3 tokens, where rounding each would give 4.
    const auto body = nlohmann::json::parse(request.body);
    std::size_t characters = 0;
    for (const auto& message : body["messages"]) characters += count_code_points(message["content"].get<std::string>());
    return static_cast<long>((characters + 3) / 4);
}

// Condensing requests and the final one both carry earlier summaries, so "abc abc" alone does not
// tell them apart; the opening words of the final prompt rule that one out. The papers must not
// contain "abc abc" themselves.
bool is_condensing(const recorded_request& request) {
    return request.body.find("abc abc") != std::string::npos &&
           request.body.find("Take the following") == std::string::npos;
}

struct estimate_case {
    std::string name;
    std::vector<std::string> pages;
    std::size_t chunk_requests;
    std::size_t condensing_requests;
    // Puts the chunk model in the final model's place, so that the estimate has to merge both into
    // one entry.
    bool same_models = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// estimate_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const estimate_case& c, std::ostream* out) { *out << c.name; }

class run_estimate_matches : public ::testing::TestWithParam<estimate_case> {};

// Runs the whole pipeline on a real PDF against a local service that gives the same full-length
// summary to every request, then estimates the same paper and compares the two. The expected token
// counts come from the recorded requests, not from constants, so a changed prompt is followed
// without editing the test.
TEST_P(run_estimate_matches, a_run_whose_summaries_are_all_full_length) {
    const estimate_case& c = GetParam();
    const scratch_folder folder("estimate");
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, c.pages);
    const std::string summary = full_length_summary();
    ASSERT_EQ(count_words(summary), 200u);
    fake_service service([&summary](const recorded_request&, std::size_t) { return completion_reply(summary); });
    service_settings settings = settings_for(service.base_url());
    if (c.same_models) settings.final_model = settings.chunk_model;
    recorder record;
    chat_client client(settings, record.hooks());
    run_options quick;
    // Leaves out the wait before the final request; it has no part in what is counted.
    quick.final_pause = std::chrono::milliseconds(0);
    run_summarization(pdf, nullptr, client, record.observer<run_observer>(), quick);

    std::string text;
    // Stands in for the text the run reads from the PDF. It must split into the same chunks, or
    // lengths and prompt tokens would differ.
    for (const std::string& page : c.pages) text += page + " ";
    const run_estimate estimate = estimate_run(prepare_chunks(text, 1400), settings);

    EXPECT_EQ(estimate.chunk_requests, c.chunk_requests);
    EXPECT_EQ(estimate.condensing_requests, c.condensing_requests);
    const auto requests = service.requests();
    // The one added is the final essay request, which the estimate counts in neither field.
    ASSERT_EQ(requests.size(), c.chunk_requests + c.condensing_requests + 1);
    const auto condensing = std::count_if(requests.begin(), requests.end(), is_condensing);
    EXPECT_EQ(static_cast<std::size_t>(condensing), c.condensing_requests);

    // The run's length lines: those of the chunk requests, with the condensing
    // requests' lines among them.
    std::vector<std::string> chunk_lines;
    const auto traces = record.traces();
    ASSERT_EQ(traces.size(), requests.size() - 1);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        // Pairs trace i with request i, which holds only while traces come in the order the
        // service recorded the requests. The final request has no trace, so the index stops before
        // it.
        if (!is_condensing(requests[i])) chunk_lines.push_back(traces[i]);
    }
    std::vector<std::string> estimated_lines;
    for (const std::size_t length : estimate.chunk_lengths) estimated_lines.push_back(std::to_string(length));
    EXPECT_EQ(estimated_lines, chunk_lines);

    long chunk_prompt = 0;
    // Each request is rounded up by itself and then added, so the estimate has to round per
    // request too; rounding one grand total would come out lower.
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) chunk_prompt += prompt_tokens_of(requests[i]);
    const long final_prompt = prompt_tokens_of(requests.back());
    // Condensing requests are included, since they go to the chunk model as well. Ten chunks with
    // one condensing give 11, so with one model for both the completion tokens are 11 * 200 + 1200
    // = 3400 over 12 requests.
    const long chunk_count = static_cast<long>(requests.size() - 1);
    if (c.same_models) {
        ASSERT_EQ(estimate.models.size(), 1u);
        EXPECT_EQ(estimate.models[0].model, "gpt-3.5-turbo");
        EXPECT_EQ(estimate.models[0].requests, chunk_count + 1);
        EXPECT_EQ(estimate.models[0].prompt_tokens, chunk_prompt + final_prompt);
        EXPECT_EQ(estimate.models[0].completion_tokens, chunk_count * 200 + 1200);
        return;
    }
    ASSERT_EQ(estimate.models.size(), 2u);
    EXPECT_EQ(estimate.models[0].model, "gpt-3.5-turbo");
    EXPECT_EQ(estimate.models[0].requests, chunk_count);
    EXPECT_EQ(estimate.models[0].prompt_tokens, chunk_prompt);
    EXPECT_EQ(estimate.models[0].completion_tokens, chunk_count * 200);
    EXPECT_EQ(estimate.models[1].model, "gpt-4");
    EXPECT_EQ(estimate.models[1].requests, 1);
    EXPECT_EQ(estimate.models[1].prompt_tokens, final_prompt);
    EXPECT_EQ(estimate.models[1].completion_tokens, 1200);
    EXPECT_EQ(estimate.summary_tokens, 200);
    EXPECT_EQ(estimate.summary_characters, 800u);
    EXPECT_EQ(estimate.summary_words, 200u);
}

std::vector<std::string> pages_of(std::size_t pages, std::size_t words) {
    std::vector<std::string> result;
    // The page number in the prefix keeps the words of different pages distinct.
    for (std::size_t page = 0; page < pages; ++page)
        result.push_back(numbered_words(words, "p" + std::to_string(page) + "w"));
    return result;
}

// 1500 + 1301 = 2801 words fill two chunks of 1400 and leave one word for a third. Seven full
// summaries make exactly 1400 words and fit; the eighth condenses, and the next condensing comes
// at the fifteenth, so twenty chunks have two and not yet a third. The names become test names and
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(papers, run_estimate_matches,
                         ::testing::Values(estimate_case{"one_short_chunk", {numbered_words(20)}, 1, 0},
                                           estimate_case{
                                               "three_chunks", {numbered_words(1500), numbered_words(1301, "x")}, 3, 0},
                                           estimate_case{"seven_chunks_just_fit", pages_of(7, 1400), 7, 0},
                                           estimate_case{"eight_chunks_condense_once", pages_of(8, 1400), 8, 1},
                                           estimate_case{"ten_chunks_condense_once", pages_of(10, 1400), 10, 1},
                                           estimate_case{"twenty_chunks_condense_twice", pages_of(20, 1400), 20, 2},
                                           estimate_case{"one_model_for_both", pages_of(10, 1400), 10, 1, true}),
                         [](const auto& info) { return info.param.name; });

// The dry run's count of chunk and condensing requests is the one the
// request ceiling checks, for any length of paper.
TEST(run_estimate_ceiling, counts_the_requests_the_ceiling_checks) {
    const service_settings settings;
    // Starts at zero, the paper without text. The ceiling is given only the number of chunks, so
    // their text can be the same throughout.
    for (std::size_t chunks = 0; chunks <= 120; ++chunks) {
        const run_estimate estimate = estimate_run(std::vector<std::string>(chunks, "chunk text"), settings);
        EXPECT_EQ(static_cast<std::size_t>(estimate.chunk_requests + estimate.condensing_requests),
                  chunk_requests_for(chunks, settings, 1400))
            << chunks << " chunks";
    }
}

// The estimate counts the prompts the run sends: a style, a language, a
// system message of the user's own.
TEST(run_estimate_prompts, counts_the_prompts_in_force) {
    scratch_folder folder("estimate-prompts");
    const std::string paper = folder.file("paper.pdf");
    write_pdf(paper, {numbered_words(30)});
    prompt_set prompts = built_in_prompts(essay_style::key_points, "Deutsch");
    // Replaces the system message after the built-in set is made, so the style and language still
    // shape the other prompts. Its 400 characters alone are 100 tokens.
    prompts.system = std::string(400, 's');
    const std::string summary = full_length_summary();
    fake_service service([&summary](const recorded_request&, std::size_t) { return completion_reply(summary); });
    const service_settings settings = settings_for(service.base_url());
    recorder record;
    chat_client client(settings, record.hooks());
    run_options options;
    options.final_pause = std::chrono::milliseconds(0);
    options.prompts = prompts;
    run_summarization(paper, nullptr, client, record.observer<run_observer>(), options);

    const run_estimate estimate = estimate_run(prepare_chunks(numbered_words(30), 1400), settings, 1400, prompts);
    const auto requests = service.requests();
    // Thirty words are one chunk and need no condensing, so the first request is the chunk's and
    // the second the final one, in the same order as the two models.
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(estimate.models.size(), 2u);
    EXPECT_EQ(estimate.models[0].prompt_tokens, prompt_tokens_of(requests[0]));
    EXPECT_EQ(estimate.models[1].prompt_tokens, prompt_tokens_of(requests[1]));
    // Guards against an estimate that ignores the prompts it is given: the same chunk with the
    // default prompts must cost less.
    EXPECT_GT(estimate.models[0].prompt_tokens,
              estimate_run(prepare_chunks(numbered_words(30), 1400), settings).models[0].prompt_tokens);
}

}  // namespace
}  // namespace velloquin::testing
