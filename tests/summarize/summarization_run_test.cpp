#include "run_to_file.h"
#include "summarization_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "pdf_maker.h"
#include "run_error.h"
#include "test_paths.h"

#include <sys/stat.h>

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string user_message(const recorded_request& request) {
    return nlohmann::json::parse(request.body)["messages"][1]["content"].get<std::string>();
}

bool is_final(const recorded_request& request) {
    return user_message(request).rfind("Take the following concatenation", 0) == 0;
}

// Chunk requests get "summary N", the final request gets the essay.
fake_service::responder summaries_then(const std::string& essay) {
    return [essay](const recorded_request& request, std::size_t index) {
        return is_final(request) ? completion_reply(essay) : completion_reply("summary " + std::to_string(index + 1));
    };
}

struct recorder {
    std::vector<std::string> statuses, traces, notices, events;
    std::vector<double> progress;
    run_observer observer() {
        run_observer o;
        o.status = [this](const std::string& s) { statuses.push_back(s); events.push_back("status"); };
        o.progress = [this](double p) { progress.push_back(p); };
        o.trace = [this](const std::string& s) { traces.push_back(s); };
        o.notice = [this](const std::string& s) { notices.push_back(s); events.push_back("notice"); };
        o.essay = [this](const std::string&) { events.push_back("essay"); };
        return o;
    }
};

class SummarizationRun : public ::testing::Test {
protected:
    chat_client client_for(const fake_service& service, const std::string& api_key = "sk-test-secret") {
        service_settings settings;
        settings.api_key = api_key;
        settings.base_url = service.base_url();
        settings.config_path = "/cfg/config.ini";
        return chat_client(settings);
    }
    run_options quick() {
        run_options options;
        options.final_pause = std::chrono::milliseconds(0);
        return options;
    }
    scratch_folder folder{"run"};
};

TEST_F(SummarizationRun, ThreeChunksFromPdfToEssayAndFile) {
    fake_service service(summaries_then("The essay.\nSecond paragraph."));
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // 2801 words
    const std::string out = folder.file("essay.txt");
    write_whole_file(out, "an earlier essay");

    chat_client client = client_for(service);
    recorder r;
    const std::string essay = testing::run_to_file(pdf, out, client, r.observer(), quick());

    EXPECT_EQ(essay, "The essay.\nSecond paragraph.");
    EXPECT_EQ(read_whole_file(out), essay);
    EXPECT_THAT(r.statuses, ElementsAre("Status: Extracting text from PDF...", "Status: Preparing text...",
                                        "Status: Summarizing...", "Status: Finalizing.  This may take just a moment...",
                                        "Status: Done!"));
    EXPECT_EQ(r.events.back(), "essay");
    ASSERT_EQ(r.progress.size(), 3u);
    EXPECT_DOUBLE_EQ(r.progress[0], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(r.progress[2], 100.0);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(is_final(requests[3]));
    EXPECT_THAT(user_message(requests[3]), HasSubstr("\n\n summary 1 summary 2 summary 3\n\nSummary:"));
    // One character-count line per chunk request, in order; the last chunk holds one word.
    ASSERT_EQ(r.traces.size(), 3u);
    EXPECT_EQ(r.traces[2], "5");  // "x1300"
}

TEST_F(SummarizationRun, FailuresBeforeAnyRequestLeaveTheOutputFileAlone) {
    const std::string out = folder.file("essay.txt");
    const std::string blank = folder.file("blank.pdf");
    write_pdf(blank, {"", ""});
    const std::string paper = folder.file("paper.pdf");
    write_pdf(paper, {"a few words"});
    const std::string fifo = folder.file("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct failure_case {
        std::string input, output, fragment, last_status;
        std::string api_key = "sk-test-secret";
    };
    const std::vector<failure_case> cases = {
        {"", out, "no file selected", "Status: Extracting text from PDF..."},
        {paper, out, "api_key is empty in \"/cfg/config.ini\"", "Status: Extracting text from PDF...", ""},
        {paper, out, "api_key is empty in \"/cfg/config.ini\"", "Status: Extracting text from PDF...", " \t "},
        {folder.file("missing.pdf"), out, "missing.pdf", "Status: Extracting text from PDF..."},
        {blank, out, "no extractable text", "Status: Extracting text from PDF..."},
        {paper, paper, "is the PDF being summarized", "Status: Extracting text from PDF..."},
        {paper, fifo, "cannot write \"" + fifo + "\": it is a named pipe (FIFO), not a regular file",
         "Status: Extracting text from PDF..."},
        {paper, "/dev/null", "cannot write \"/dev/null\": it is a character device, not a regular file",
         "Status: Extracting text from PDF..."},
        {paper, folder.path().string(), "it is a directory, not a regular file", "Status: Extracting text from PDF..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        fake_service service(summaries_then("essay"));
        write_whole_file(out, "an earlier essay");
        const std::string paper_before = read_whole_file(paper);
        chat_client client = client_for(service, c.api_key);
        recorder r;
        try {
            testing::run_to_file(c.input, c.output, client, r.observer(), quick());
            ADD_FAILURE() << "no error";
        } catch (const run_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.fragment));
        }
        EXPECT_EQ(service.request_count(), 0u);
        EXPECT_EQ(r.statuses.back(), c.last_status);
        EXPECT_EQ(read_whole_file(out), "an earlier essay");
        EXPECT_EQ(read_whole_file(paper), paper_before);
    }
}

TEST_F(SummarizationRun, AFailingFinalRequestKeepsTheEarlierFile) {
    fake_service service([](const recorded_request& request, std::size_t) {
        return is_final(request) ? error_reply(400, "This model's maximum context length is exceeded.", "invalid_request_error")
                                 : completion_reply("fine");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(20)});
    const std::string out = folder.file("essay.txt");
    write_whole_file(out, "an earlier essay");
    chat_client client = client_for(service);
    recorder r;
    try {
        testing::run_to_file(pdf, out, client, r.observer(), quick());
        ADD_FAILURE() << "no error";
    } catch (const run_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("400"));
        EXPECT_THAT(e.what(), HasSubstr("maximum context length"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("sk-test-secret")));
    }
    EXPECT_EQ(r.statuses.back(), "Status: Finalizing.  This may take just a moment...");
    EXPECT_EQ(read_whole_file(out), "an earlier essay");
}

// An empty answer, to a chunk or to the final request, fails the run before
// anything is delivered.
TEST_F(SummarizationRun, AnEmptyAnswerFailsAndKeepsTheEarlierFile) {
    for (const bool final_is_empty : {false, true}) {
        SCOPED_TRACE(final_is_empty ? "final" : "chunk");
        fake_service service([final_is_empty](const recorded_request& request, std::size_t) {
            return is_final(request) == final_is_empty ? completion_reply(" \n ") : completion_reply("fine");
        });
        const std::string pdf = folder.file("paper.pdf");
        write_pdf(pdf, {numbered_words(20)});
        const std::string out = folder.file("essay.txt");
        write_whole_file(out, "an earlier essay");
        chat_client client = client_for(service);
        recorder r;
        try {
            testing::run_to_file(pdf, out, client, r.observer(), quick());
            ADD_FAILURE() << "no error";
        } catch (const run_error& e) {
            EXPECT_EQ(e.what(), std::string(final_is_empty ? "final essay" : "chunk 1 of 1") +
                                    ": HTTP 200 but the service returned an empty answer");
        }
        EXPECT_EQ(service.request_count(), final_is_empty ? 2u : 1u);
        EXPECT_EQ(read_whole_file(out), "an earlier essay");
    }
}

// A paper needing more chunk and condensing requests than the ceiling is
// refused before any request, saying how many and how to allow them.
TEST_F(SummarizationRun, APaperOverTheRequestCeilingIsRefusedBeforeAnyRequest) {
    struct ceiling_case {
        std::size_t max_requests;
        std::string option;
        std::string error;  // empty: the run goes ahead
    };
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // three chunks
    const std::vector<ceiling_case> cases = {
        {2, "", "\"" + pdf + "\" would need up to 3 chunk and condensing requests (3 chunks), more than the ceiling of 2; "
                "to allow them, set max_requests = 3 in section [openai] of /cfg/config.ini"},
        {1, "--max-requests", "\"" + pdf + "\" would need up to 3 chunk and condensing requests (3 chunks), more than the "
                              "ceiling of 1; to allow them, set max_requests = 3 in section [openai] of /cfg/config.ini "
                              "or pass --max-requests 3"},
        {3, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_requests);
        fake_service service(summaries_then("essay"));
        service_settings settings;
        settings.api_key = "sk-test-secret";
        settings.base_url = service.base_url();
        settings.config_path = "/cfg/config.ini";
        chat_client client(settings);
        run_options options = quick();
        options.max_requests = c.max_requests;
        options.max_requests_option = c.option;
        recorder r;
        try {
            testing::run_to_file(pdf, "", client, r.observer(), options);
            EXPECT_EQ(c.error, "") << "no error";
            EXPECT_EQ(service.request_count(), 4u);
        } catch (const run_error& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(service.request_count(), 0u);
            EXPECT_EQ(r.statuses.back(), "Status: Preparing text...");
        }
    }
}

TEST_F(SummarizationRun, WarnsWhenManyPagesHaveNoText) {
    fake_service service(summaries_then("essay"));
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"first page words", "", "", "last page words"});
    chat_client client = client_for(service);
    recorder r;
    testing::run_to_file(pdf, "", client, r.observer(), quick());
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_THAT(r.notices[0], HasSubstr("2 of 4 pages"));
    EXPECT_EQ(service.request_count(), 2u);
}

// With the sections style the answer is Markdown, and a .md output file holds
// it exactly as the model wrote it.
TEST_F(SummarizationRun, AMarkdownAnswerIsWrittenAsAnswered) {
    const std::string markdown = "## Problem\n\nWhy *cats* purr.\n\n## Method\n\n- 12 cats\n- 3 rooms\n\n"
                                 "## Results\n\nPurring at 25 Hz (p < 0.05).\n\n## Limitations\n\nOne breed.\n";
    fake_service service([&markdown](const recorded_request& request, std::size_t) {
        return user_message(request).find("## Problem") != std::string::npos ? completion_reply(markdown)
                                                                              : completion_reply("a summary");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Cats purr at low frequencies."});
    const std::string out = folder.file("essay.md");
    chat_client client = client_for(service);
    recorder r;
    run_options options = quick();
    options.prompts = built_in_prompts(essay_style::sections, "German");

    EXPECT_EQ(testing::run_to_file(pdf, out, client, r.observer(), options), markdown);
    EXPECT_EQ(read_whole_file(out), markdown);
    ASSERT_EQ(service.request_count(), 2u);
    EXPECT_THAT(user_message(service.requests()[1]), HasSubstr("Write the essay in German.\n\n a summary\n\nSummary:"));
}

// A setting the prompt files make moot is said once, before anything else.
TEST_F(SummarizationRun, SaysANoticeOfThePromptsFirst) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("text"); });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Some words."});
    chat_client client = client_for(service);
    recorder r;
    run_options options = quick();
    options.prompts.notice = "the prompt file \"/p/final.txt\" is used as written";
    testing::run_to_file(pdf, "", client, r.observer(), options);
    EXPECT_THAT(r.notices, ElementsAre("warning: the prompt file \"/p/final.txt\" is used as written"));
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], "notice");
    EXPECT_EQ(r.events[1], "status");
}

}  // namespace
}  // namespace velloquin
