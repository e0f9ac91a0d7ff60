/*
 * Checks the merge that gathers chunk summaries into one text, with a scripted summarizer
 * answering the requests. A chunk is asked for first; when its summary would take the count past
 * 1400 words, the text gathered so far, if there is any, is condensed by a further request and the
 * new summary is put after the answer. The tests pin the order and wording of those requests, the
 * spaces kept in the result, the progress values and how a failure gets out. They also hold
 * chunk_requests_needed, which predicts the number of requests, to the number the merge really
 * sends.
 */
#include "summarize/rolling_merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/text_preparation.h"

namespace velloquin {
namespace {

// The index makes the words of one text distinct and the prefix tells texts apart, so a lost or
// swapped summary shows in a comparison. A count of 0 gives an empty text.
std::string words(std::size_t count, const std::string& prefix) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + prefix + std::to_string(i);
    return text;
}

// A summarizer that answers from a script and records what it was asked.
struct scripted_summarizer {
    std::vector<std::string> chunk_answers;
    std::string condensed_answer = "CONDENSED";
    std::vector<std::pair<std::string, std::string>> calls;  // operation, text
    std::size_t next = 0;

    // The returned function keeps a pointer to this object, so the object has to outlive the merge
    // and must not be moved meanwhile.
    chunk_summarizer bind() {
        return [this](const std::string& text, const summary_step& step) {
            calls.emplace_back(step.name(), text);
            // Condensing does not use up a scripted answer. at() throws if the merge asks for more
            // chunks than were scripted, so a surplus request fails the test.
            return step.is_condensing() ? condensed_answer : chunk_answers.at(next++);
        };
    }
};

// Nine summaries make 1350 words and the tenth would make 1500, so the nine are condensed: ten
// chunk requests and one more.
TEST(RollingMerge, TenSummariesOf150WordsCondenseTheFirstNine) {
    scripted_summarizer s;
    std::vector<std::string> chunks;
    for (int i = 0; i < 10; ++i) {
        s.chunk_answers.push_back(words(150, "s" + std::to_string(i) + "_"));
        chunks.push_back("chunk" + std::to_string(i));
    }
    const std::string result = iterative_summarization(chunks, {}, s.bind());

    ASSERT_EQ(s.calls.size(), 11u);
    // The tenth chunk's own request comes first, the condensing request second.
    EXPECT_EQ(s.calls[9].first, "chunk 10 of 10");
    EXPECT_EQ(s.calls[10].first, "condensing");
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += " " + s.chunk_answers[i];
    EXPECT_EQ(s.calls[10].second, nine);  // with the leading space
    EXPECT_EQ(result, "CONDENSED " + s.chunk_answers[9]);
}

// The comparison is strict: 700 + 700 = 1400 stays as it is, with a space before each summary, the
// first included.
TEST(RollingMerge, ASumOfExactlyTheLimitIsNotCondensed) {
    scripted_summarizer s;
    s.chunk_answers = {words(700, "a"), words(700, "b")};
    const std::string result = iterative_summarization({"x", "y"}, {}, s.bind());
    EXPECT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(result, " " + s.chunk_answers[0] + " " + s.chunk_answers[1]);
    EXPECT_EQ(count_words(result), 1400u);
}

// The accented letters and the no-break space (C2 A0) must arrive byte for byte; splitting the
// chunk into words and joining them again would lose that space.
TEST(RollingMerge, SendsEachChunkAsItIs) {
    scripted_summarizer s;
    s.chunk_answers = {"one"};
    const std::string prepared = "caf\xC3\xA9 na\xC3\xAFve\xC2\xA0text final";
    iterative_summarization({prepared}, {}, s.bind());
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].second, prepared);
}

TEST(RollingMerge, ReportsUnroundedProgressPerChunk) {
    scripted_summarizer s;
    s.chunk_answers = {"a", "b", "c"};
    std::vector<double> progress;
    iterative_summarization(
        {"1", "2", "3"}, [&](double p) { progress.push_back(p); }, s.bind());
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_DOUBLE_EQ(progress[0], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress[1], 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress[2], 100.0);
}

// No chunks means no request, no progress call and an empty result, so nothing is divided by a
// count of zero. A single summary keeps its leading space.
TEST(RollingMerge, EdgeCounts) {
    scripted_summarizer none;
    bool reported = false;
    EXPECT_EQ(iterative_summarization(
                  {}, [&](double) { reported = true; }, none.bind()),
              "");
    EXPECT_TRUE(none.calls.empty());
    EXPECT_FALSE(reported);

    scripted_summarizer one;
    one.chunk_answers = {"only summary"};
    EXPECT_EQ(iterative_summarization({"text"}, {}, one.bind()), " only summary");
}

// A summary that alone passes the limit while nothing is collected yet is
// never "condensed" together with an empty text.
TEST(RollingMerge, NoCondensingRequestForAnEmptyText) {
    using answers = std::vector<std::string>;
    // The expected texts are functions of the generated answers, because those are built only when
    // the case runs.
    struct merge_case {
        const char* name;
        std::vector<std::size_t> summary_words;
        std::function<std::vector<std::string>(const answers&)> condensed;  // the texts condensed, in order
        std::function<std::string(const answers&)> result;
    };
    // A first summary of 1500 words is stored without the leading space that a small one gets.
    // With {1500, 10} the second chunk finds text to condense, and that text is exactly a[0]; with
    // {10, 1500} it is " " + a[0].
    const std::vector<merge_case> cases = {
        {"the first summary alone passes",
         {1500},
         [](const answers&) { return answers{}; },
         [](const answers& a) { return a[0]; }},
        {"then a small one",
         {1500, 10},
         [](const answers& a) { return answers{a[0]}; },
         [](const answers& a) { return "C " + a[1]; }},
        {"two that each pass",
         {1500, 1600},
         [](const answers& a) { return answers{a[0]}; },
         [](const answers& a) { return "C " + a[1]; }},
        {"a small one first",
         {10, 1500},
         [](const answers& a) { return answers{" " + a[0]}; },
         [](const answers& a) { return "C " + a[1]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_summarizer s;
        s.condensed_answer = "C";
        for (std::size_t i = 0; i < c.summary_words.size(); ++i) {
            s.chunk_answers.push_back(words(c.summary_words[i], std::string(1, static_cast<char>('a' + i))));
        }
        const std::string result =
            iterative_summarization(std::vector<std::string>(c.summary_words.size(), "chunk"), {}, s.bind());
        std::vector<std::string> condensed;
        for (const auto& [operation, text] : s.calls) {
            if (operation == "condensing") condensed.push_back(text);
        }
        EXPECT_EQ(condensed, c.condensed(s.chunk_answers));
        EXPECT_EQ(result, c.result(s.chunk_answers));
    }
}

TEST(RollingMerge, RequestsNeededAtFullSummaryLength) {
    struct count_case {
        std::size_t chunks, summary_words, max_words, requests;
    };
    // After a condensing the count starts again from the newest summary alone, leaving out the
    // condensed text. At 200 words the eighth summary makes 1600 and condenses, the count goes
    // back to 200, and the next condensing comes at the fifteenth. So 14 chunks need 15 requests,
    // 15 need 17, and 287 need (287 - 1) / 7 = 40 extra.
    for (const auto& c :
         {count_case{0, 200, 1400, 0}, count_case{1, 200, 1400, 1}, count_case{7, 200, 1400, 7},
          count_case{8, 200, 1400, 9}, count_case{14, 200, 1400, 15}, count_case{15, 200, 1400, 17},
          count_case{287, 200, 1400, 287 + 40}, count_case{3, 1500, 1400, 5}, count_case{10, 150, 1400, 11}}) {
        EXPECT_EQ(chunk_requests_needed(c.chunks, c.summary_words, c.max_words), c.requests)
            << c.chunks << " chunks of " << c.summary_words << " words";
    }
}

// The estimate agrees with the merge itself when every summary has the same length.
TEST(RollingMerge, TheEstimateCountsWhatTheMergeSends) {
    for (std::size_t chunks : {1u, 5u, 8u, 23u}) {
        // 700 and 701 lie on either side of two summaries fitting in 1400 words. Five chunks of
        // 700 condense at the third and the fifth; if the one-word condensed answer were counted
        // too, the fourth would reach 1401 and condense as well.
        for (std::size_t length : {150u, 200u, 700u, 701u, 1500u}) {
            scripted_summarizer s;
            s.chunk_answers.assign(chunks, words(length, "w"));
            iterative_summarization(std::vector<std::string>(chunks, "chunk"), {}, s.bind());
            EXPECT_EQ(s.calls.size(), chunk_requests_needed(chunks, length)) << chunks << " x " << length;
        }
    }
}

TEST(RollingMerge, AFailingRequestEndsTheMergeAtOnce) {
    std::vector<double> progress;
    int calls = 0;
    const chunk_summarizer failing = [&](const std::string&, const summary_step& step) -> std::string {
        if (++calls == 2) throw std::runtime_error(step.name() + ": HTTP 500");
        return "fine";
    };
    // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try {
                iterative_summarization(
                    {"a", "b", "c"}, [&](double p) { progress.push_back(p); }, failing);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "chunk 2 of 3: HTTP 500");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(calls, 2);
    // Progress is reported only after a chunk succeeds, so the first third is the only value. This
    // comparison is exact, unlike EXPECT_DOUBLE_EQ above.
    EXPECT_EQ(progress, std::vector<double>{100.0 / 3.0});
}

}  // namespace
}  // namespace velloquin
