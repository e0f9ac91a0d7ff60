/*
 * Runs the whole path from a PDF on disk to the finished essay against a fake HTTP service, then
 * checks what the service received, what the observer heard and what the output file holds. A
 * typical test writes a PDF into a scratch folder, starts the fake, builds a client on its base
 * URL and calls run_to_file with a recorder's observer. The fake has to exist before the client,
 * because its base URL goes into the settings. Its answers mostly depend on the text of the
 * request, which tells chunk requests from the final one. Failure tests also check that an earlier
 * output file survives and, where it matters, that no request was sent.
 */
#include "summarize/summarization_run.h"
#include "support/run_to_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/run_error.h"
#include "support/fake_service.h"
#include "support/page_scans.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"
#include "text/text_preparation.h"

#include <sys/stat.h>

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Message 0 is the system prompt and message 1 carries the prompt with the paper's text. A body
// that is not valid JSON makes parse throw, which fails the test.
std::string user_message(const recorded_request& request) {
    return nlohmann::json::parse(request.body)["messages"][1]["content"].get<std::string>();
}

// rfind with position 0 tests for a prefix without searching the rest. This recognizes the default
// final prompt by its opening words; a run with other prompts needs another test, as the Markdown
// case below shows.
bool is_final(const recorded_request& request) {
    return user_message(request).rfind("Take the following concatenation", 0) == 0;
}

// Chunk requests get "summary N", the final request gets the essay.
fake_service::responder summaries_then(const std::string& essay) {
    // The index counts requests from zero in order of arrival, so the first chunk gets "summary
    // 1". The numbers match the chunk order only if the client sends one request at a time.
    return [essay](const recorded_request& request, std::size_t index) {
        return is_final(request) ? completion_reply(essay) : completion_reply("summary " + std::to_string(index + 1));
    };
}

// The callbacks capture this, so a recorder must stay in place and outlive the observers it hands
// out. The events list keeps the relative order of statuses, notices and the essay; progress and
// trace calls are not entered there.
struct recorder {
    std::vector<std::string> statuses, traces, notices, events;
    std::vector<double> progress;
    run_observer observer() {
        run_observer o;
        o.status = [this](const std::string& s) {
            statuses.push_back(s);
            events.push_back("status");
        };
        o.progress = [this](double p) { progress.push_back(p); };
        o.trace = [this](const std::string& s) { traces.push_back(s); };
        o.notice = [this](const std::string& s) {
            notices.push_back(s);
            events.push_back("notice");
        };
        o.essay = [this](const std::string&) { events.push_back("essay"); };
        return o;
    }
};

class SummarizationRun : public ::testing::Test {
protected:
    // The config path need not exist for these tests: it is given so that error messages quoting
    // it can be compared with a fixed text.
    chat_client client_for(const fake_service& service, const std::string& api_key = "sk-test-secret") {
        service_settings settings;
        settings.api_key = api_key;
        settings.base_url = service.base_url();
        settings.config_path = "/cfg/config.ini";
        settings.concurrent_requests = 1;  // the service numbers the summaries in the order it receives them
        return chat_client(settings);
    }
    // With no pause before the final request, the tests do not spend time waiting.
    run_options quick() {
        run_options options;
        options.final_pause = std::chrono::milliseconds(0);
        return options;
    }
    // GoogleTest builds a new fixture for each test, so files left by one test do not come from
    // this same object in the next.
    scratch_folder folder{"run"};
};

TEST_F(SummarizationRun, ThreeChunksFromPdfToEssayAndFile) {
    fake_service service(summaries_then("The essay.\nSecond paragraph."));
    const std::string pdf = folder.file("paper.pdf");
    // The first 2800 words fill two chunks and one word is left for a third, which tests the
    // boundary. The words are numbered from 0, so the last of the 1301 on the second page is
    // "x1300".
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // 2801 words
    const std::string out = folder.file("essay.txt");
    // The output path already holds a file, so the run must replace its content, not append to it
    // or refuse it.
    write_whole_file(out, "an earlier essay");

    chat_client client = client_for(service);
    recorder r;
    const std::string essay = testing::run_to_file(pdf, out, client, r.observer(), quick());

    EXPECT_EQ(essay, "The essay.\nSecond paragraph.");
    EXPECT_EQ(read_whole_file(out), essay);
    EXPECT_THAT(r.statuses, ElementsAre("Status: Extracting text from PDF...", "Status: Preparing text...",
                                        "Status: Summarizing...", "Status: Finalizing.  This may take just a moment...",
                                        "Status: Done!"));
    // The essay is handed over after the "Done!" status, so it is the last event of the run.
    EXPECT_EQ(r.events.back(), "essay");
    // One progress value per finished chunk, as a percentage: a third after the first and 100
    // after the third. The final request adds no value of its own.
    ASSERT_EQ(r.progress.size(), 3u);
    EXPECT_DOUBLE_EQ(r.progress[0], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(r.progress[2], 100.0);

    const auto requests = service.requests();
    // Three chunk requests and one final request; the next line indexes the fourth.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(is_final(requests[3]));
    // A space goes before each summary, including the first, which is why one follows the blank
    // line after the lead.
    EXPECT_THAT(user_message(requests[3]), HasSubstr("\n\n summary 1 summary 2 summary 3\n\nSummary:"));
    // One character-count line per chunk request, in order; the last chunk holds one word.
    ASSERT_EQ(r.traces.size(), 3u);
    EXPECT_EQ(r.traces[2], "5");  // "x1300"
}

// Each row of the table must end in a run_error with zero requests sent, the expected last status,
// and both the earlier essay and the paper unchanged.
TEST_F(SummarizationRun, FailuresBeforeAnyRequestLeaveTheOutputFileAlone) {
    const std::string out = folder.file("essay.txt");
    const std::string blank = folder.file("blank.pdf");
    write_pdf(blank, {"", ""});
    const std::string paper = folder.file("paper.pdf");
    write_pdf(paper, {"a few words"});
    const std::string fifo = folder.file("fifo.txt");
    // Opening a FIFO for writing blocks while nobody reads it, so the run has to look at the file
    // type before it opens the output. Otherwise this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The key has a default, so a row gives one only when the key itself is the problem.
    struct failure_case {
        std::string input, output, fragment, last_status;
        std::string api_key = "sk-test-secret";
    };
    // An api_key of blanks and a tab is refused like an empty one. The blank PDF is the one row
    // that gets further than the first status: both of its pages go through OCR before the run can
    // say that there is no text. The row with the paper as its own output protects the input from
    // being overwritten.
    const std::vector<failure_case> cases = {
        {"", out, "no file selected", "Status: Extracting text from PDF..."},
        {paper, out, "api_key is empty in \"/cfg/config.ini\"", "Status: Extracting text from PDF...", ""},
        {paper, out, "api_key is empty in \"/cfg/config.ini\"", "Status: Extracting text from PDF...", " \t "},
        {folder.file("missing.pdf"), out, "missing.pdf", "Status: Extracting text from PDF..."},
        {blank, out, "no extractable text", "Status: Reading page 2 of 2 (OCR)..."},
        {paper, paper, "is the PDF being summarized", "Status: Extracting text from PDF..."},
        {paper, fifo, "cannot write \"" + fifo + "\": it is a named pipe (FIFO), not a regular file",
         "Status: Extracting text from PDF..."},
        {paper, "/dev/null", "cannot write \"/dev/null\": it is a character device, not a regular file",
         "Status: Extracting text from PDF..."},
        {paper, folder.path().string(), "it is a directory, not a regular file", "Status: Extracting text from PDF..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        // A new service and a rewritten output file for each row keep the request count and the
        // file check independent of earlier rows.
        fake_service service(summaries_then("essay"));
        write_whole_file(out, "an earlier essay");
        // Read before the run, so that the row naming the paper as its output can be compared with
        // the bytes it had.
        const std::string paper_before = read_whole_file(paper);
        chat_client client = client_for(service, c.api_key);
        recorder r;
        try {
            testing::run_to_file(c.input, c.output, client, r.observer(), quick());
            // Marks the test as failed but does not leave the loop, so the checks below and the
            // remaining rows still run.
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
    // The chunk succeeds and the final request gets a 400, so the failure comes after work has
    // been done but before there is an essay to write.
    fake_service service([](const recorded_request& request, std::size_t) {
        return is_final(request)
                   ? error_reply(400, "This model's maximum context length is exceeded.", "invalid_request_error")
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
        // The error must carry the HTTP status and the service's own explanation, and must not
        // contain the API key.
        EXPECT_THAT(e.what(), HasSubstr("400"));
        EXPECT_THAT(e.what(), HasSubstr("maximum context length"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("sk-test-secret")));
    }
    // The last status is still the finalizing one: a failed run does not report "Done!".
    EXPECT_EQ(r.statuses.back(), "Status: Finalizing.  This may take just a moment...");
    EXPECT_EQ(read_whole_file(out), "an earlier essay");
}

// An empty answer, to a chunk or to the final request, fails the run before
// anything is delivered.
TEST_F(SummarizationRun, AnEmptyAnswerFailsAndKeepsTheEarlierFile) {
    for (const bool final_is_empty : {false, true}) {
        SCOPED_TRACE(final_is_empty ? "final" : "chunk");
        fake_service service([final_is_empty](const recorded_request& request, std::size_t) {
            // Comparing the two booleans picks the request that gets the blank answer. With false,
            // the chunk request matches and is answered with blanks; with true, the chunk gets
            // "fine" and the final request gets the blanks. Whitespace alone counts as an empty
            // answer.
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
            // The message begins with the label of the request that failed, so a user can tell a
            // chunk from the final essay.
            EXPECT_EQ(e.what(), std::string(final_is_empty ? "final essay" : "chunk 1 of 1") +
                                    ": HTTP 200 but the service returned an empty answer");
        }
        // A blank chunk answer stops the run after one request, so no final request follows; a
        // blank final answer comes after one chunk, which makes two. Either way the blank answer
        // is not asked for again.
        EXPECT_EQ(service.request_count(), final_is_empty ? 2u : 1u);
        EXPECT_EQ(read_whole_file(out), "an earlier essay");
    }
}

// A paper needing more chunk and condensing requests than the ceiling is
// refused before any request, saying how many and how to allow them.
TEST_F(SummarizationRun, APaperOverTheRequestCeilingIsRefusedBeforeAnyRequest) {
    // The same three-chunk paper is run against ceilings just below, well below and exactly at
    // what it needs.
    struct ceiling_case {
        std::size_t max_requests;
        std::string option;
        std::string error;  // empty: the run goes ahead
    };
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // three chunks
    // The command-line hint appears only in the row that names an option, and both hints give the
    // needed number, 3, not the current ceiling. A ceiling of exactly 3 lets the run go ahead, so
    // the limit is inclusive.
    const std::vector<ceiling_case> cases = {
        {2, "",
         "\"" + pdf +
             "\" would need up to 3 chunk and condensing requests (3 chunks), more than the ceiling of 2; "
             "to allow them, set max_requests = 3 in section [openai] of /cfg/config.ini"},
        {1, "--max-requests",
         "\"" + pdf +
             "\" would need up to 3 chunk and condensing requests (3 chunks), more than the "
             "ceiling of 1; to allow them, set max_requests = 3 in section [openai] of /cfg/config.ini "
             "or pass --max-requests 3"},
        {3, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_requests);
        fake_service service(summaries_then("essay"));
        // These settings leave the number of concurrent requests at its default. That does no harm
        // here, because the test counts requests and does not look at their order.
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
            // Reached when nothing was thrown, so a row that expects an error fails here, with its
            // expected text shown.
            EXPECT_EQ(c.error, "") << "no error";
            // Four requests under a ceiling of 3: the final request is not counted against the
            // ceiling.
            EXPECT_EQ(service.request_count(), 4u);
        } catch (const run_error& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(service.request_count(), 0u);
            // The paper must be split before the requests can be counted, so the refusal comes in
            // the preparing stage and not earlier.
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
    // The two empty pages share one notice instead of getting one each. The assertion also guards
    // the index in the next line.
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_THAT(r.notices[0], HasSubstr("2 of 4 pages"));
    // The two pages with text fit into one chunk, so there is one chunk request and one final
    // request.
    EXPECT_EQ(service.request_count(), 2u);
}

// The essay's figures are held against the paper's pages once the essay is
// finished; the check changes no request, and the output file holds the essay alone.
TEST_F(SummarizationRun, ChecksTheEssaysFiguresAgainstThePagesAfterTheEssay) {
    // The figures are written differently from the paper on purpose: "37.2%" against "37.2 %",
    // "12.5%" against 0.125, and "p < .001" against "p<0.001". 41.9% is not in the paper at all.
    const std::string essay = "Of 1,204 patients, 37.2% improved, 41.9% did not, and 12.5% left (p < .001).";
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"We enrolled 1,204 patients.", "No figures here.",
                    "Of them 37.2 % improved and a share of 0.125 left; p<0.001 throughout."});
    std::vector<std::vector<std::string>> bodies;
    std::vector<std::string> seen;
    // The same paper is run with the check on and then off. The request bodies of both runs are
    // kept outside the loop, so that they can be compared after it.
    for (const bool check : {true, false}) {
        fake_service service(summaries_then(essay));
        chat_client client = client_for(service);
        recorder r;
        run_observer observer = r.observer();
        // Flattens each figure to its text, its status number and the pages it was found on, so
        // one list of strings covers the whole result. "12.5% 1 p3" is a figure with status 1 on
        // page 3; a figure that was not found has no page part.
        observer.figures = [&r, &seen](const std::vector<checked_figure>& figures) {
            r.events.push_back("figures");
            for (const checked_figure& f : figures) {
                std::string pages;
                for (const int page : f.pages) pages += " p" + std::to_string(page);
                seen.push_back(f.text + " " + std::to_string(static_cast<int>(f.status)) + pages);
            }
        };
        run_options options = quick();
        options.figures_check = check;
        const std::string out = folder.file(check ? "checked.txt" : "unchecked.txt");
        EXPECT_EQ(testing::run_to_file(pdf, out, client, observer, options), essay);
        EXPECT_EQ(read_whole_file(out), essay);
        // With the check on, the figures arrive after the essay. With it off, the essay must stay
        // the last event, so the callback may not be called, not even with an empty list.
        EXPECT_EQ(r.events.back(), check ? "figures" : "essay");
        bodies.emplace_back();
        for (const auto& request : service.requests()) bodies.back().push_back(request.body);
    }
    // found 0, converted 1, not found 2
    EXPECT_THAT(seen, ElementsAre("1,204 0 p1", "37.2% 0 p3", "41.9% 2", "12.5% 1 p3", "p < .001 0 p3"));
    // Index 0 is the run with the check and index 1 the run without it. One request at a time
    // keeps the order of the bodies comparable.
    EXPECT_EQ(bodies[0], bodies[1]) << "the check sends nothing and changes no request";
}

// With the sections style the answer is Markdown, and a .md output file holds
// it exactly as the model wrote it.
TEST_F(SummarizationRun, AMarkdownAnswerIsWrittenAsAnswered) {
    // Headings, list marks, emphasis, blank lines and the final line feed are all things that a
    // clean-up step would change, so the exact comparisons below would notice one.
    const std::string markdown =
        "## Problem\n\nWhy *cats* purr.\n\n## Method\n\n- 12 cats\n- 3 rooms\n\n"
        "## Results\n\nPurring at 25 Hz (p < 0.05).\n\n## Limitations\n\nOne breed.\n";
    // The final request is recognized by the "## Problem" heading that the sections prompt asks
    // for, not by its opening words. The lambda holds a reference, which is valid because markdown
    // is declared before the service.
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
    // The language instruction stands at the end of the lead, directly before the summaries. The
    // single summary has its leading space here too.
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
    // Set by hand, so the test needs no prompt file. The run adds the "warning: " in front before
    // it reports the text.
    options.prompts.notice = "the prompt file \"/p/final.txt\" is used as written";
    testing::run_to_file(pdf, "", client, r.observer(), options);
    EXPECT_THAT(r.notices, ElementsAre("warning: the prompt file \"/p/final.txt\" is used as written"));
    // Guards the two indexes below. The notice must come before even the first status, so a user
    // sees it before the work begins.
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], "notice");
    EXPECT_EQ(r.events[1], "status");
}

// The text between the chunk prompt's lead and "Summary:".
std::string chunk_text_of(const recorded_request& request) {
    const std::string message = user_message(request);
    const std::size_t start = message.find("\n\n") + 2;
    return message.substr(start, message.rfind("\n\nSummary:") - start);
}

// Two scanned pages around a page with a text layer.
std::string write_scanned_paper(const scratch_folder& folder) {
    const std::string pdf = folder.file("scanned.pdf");
    write_whole_file(
        pdf, make_mixed_pdf({scan_of_text("Shallow lakes opened earlier than deep ones in every year, by "
                                          "6.4 days on average. The difference between neighbouring "
                                          "lakes of the same depth was small."),
                             "A page with a text layer.", scan_of_text("Ice left the lakes nine days earlier.")}));
    return pdf;
}

TEST_F(SummarizationRun, ScannedPagesAreReadByOcrWhileTheStatusLineCountsThem) {
    fake_service service(summaries_then("essay"));
    chat_client client = client_for(service);
    recorder r;
    testing::run_to_file(write_scanned_paper(folder), "", client, r.observer(), quick());
    // The count in the OCR status covers the two pages that need reading, not the three pages of
    // the paper.
    EXPECT_THAT(r.statuses, ElementsAre("Status: Extracting text from PDF...", "Status: Reading page 1 of 2 (OCR)...",
                                        "Status: Reading page 2 of 2 (OCR)...", "Status: Preparing text...",
                                        "Status: Summarizing...", "Status: Finalizing.  This may take just a moment...",
                                        "Status: Done!"));
    // Two stages share the one progress value. OCR goes 0, 50, 100 for its two pages; then the
    // value goes back to 0 and reaches 100 with the single chunk.
    EXPECT_THAT(r.progress, ElementsAre(0.0, 50.0, 100.0, 0.0, 100.0));
    EXPECT_THAT(r.notices, ElementsAre("warning: 2 of 3 pages were read by OCR"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string sent = chunk_text_of(requests[0]);
    EXPECT_THAT(sent, HasSubstr("Shallow lakes opened earlier than deep ones"));
    // The last scan follows the text page directly, joined by one space, so recognized text takes
    // the place of its page in the reading order.
    EXPECT_THAT(sent, HasSubstr("A page with a text layer. Ice left the lakes nine days earlier."));
}

TEST_F(SummarizationRun, WithOcrOffScannedPagesAreMissedAsBefore) {
    fake_service service(summaries_then("essay"));
    const std::string pdf = write_scanned_paper(folder);
    chat_client client = client_for(service);
    recorder r;
    run_options options = quick();
    // The same paper as in the test above, so the differences come from this switch alone: no OCR
    // statuses, one progress value, a notice about missed pages instead of read ones, and just the
    // middle page in the chunk.
    options.ocr.enabled = false;
    testing::run_to_file(pdf, "", client, r.observer(), options);
    EXPECT_THAT(r.statuses, ElementsAre("Status: Extracting text from PDF...", "Status: Preparing text...",
                                        "Status: Summarizing...", "Status: Finalizing.  This may take just a moment...",
                                        "Status: Done!"));
    EXPECT_THAT(r.progress, ElementsAre(100.0));
    EXPECT_THAT(r.notices, ElementsAre("warning: 2 of 3 pages of \"" + pdf +
                                       "\" have no extractable text; the summary will miss them"));
    ASSERT_EQ(service.request_count(), 2u);
    EXPECT_EQ(chunk_text_of(service.requests()[0]), "A page with a text layer.");
}

// Chinese is written without spaces: the chunks are bounded by characters.
TEST_F(SummarizationRun, AChinesePaperGivesChunksOfAtMost6000Characters) {
    // Ten characters, three bytes each in UTF-8. Four copies make a line of 40, 60 lines make a
    // page of 2400, and 20 pages make 48000 characters. A limit counted in words would hardly
    // divide such text.
    const std::string characters = "\u7814\u7A76\u7ED3\u679C\u8868\u660E\u6A21\u578B\u51C6\u786E";
    std::vector<std::string> pages;
    std::string all;
    for (int page = 0; page < 20; ++page) {
        std::string text;
        for (int line = 0; line < 60; ++line) {
            for (int i = 0; i < 4; ++i) text += characters;  // 40 characters
            text += "\n";
        }
        pages.push_back(text);
        all += text;
    }
    fake_service service(summaries_then("essay"));
    const std::string pdf = folder.file("chinese.pdf");
    write_pdf(pdf, pages);
    chat_client client = client_for(service);
    recorder r;
    testing::run_to_file(pdf, "", client, r.observer(), quick());
    const auto requests = service.requests();
    // 48000 divided by 6000 is 8 chunks at the least, plus the final request. More are allowed,
    // since a chunk may end before it is full.
    ASSERT_GE(requests.size(), 9u);  // 48000 characters in chunks of at most 6000, and the final request
    std::string sent;
    // Stops before the last request, which is the final one and holds summaries. The chunks are
    // joined in the order received, which is the paper's order because client_for sends one
    // request at a time.
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        const std::string chunk = chunk_text_of(requests[i]);
        // The limit is in code points: a full chunk of this text is 6000 characters but 18000
        // bytes.
        EXPECT_LE(count_code_points(chunk), 6000u) << "chunk " << i;
        sent += chunk;
    }
    // Line ends and page joins may turn into other whitespace on the way, so blanks and line feeds
    // are removed from both sides. What remains must be equal, which shows that no character was
    // lost, repeated or split at a chunk boundary. Removing single bytes cannot damage a
    // character, because the bytes of a multi-byte UTF-8 character are 0x80 or higher.
    const auto without_whitespace = [](std::string text) {
        std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });
        return text;
    };
    EXPECT_EQ(without_whitespace(sent), without_whitespace(all));
}

// A page in a language, and what its chunk request must carry.
struct language_case {
    const char* name;
    std::string page;
    std::string sent;
};

void PrintTo(const language_case& c, std::ostream* out) { *out << c.name; }

class ChunkRequestInEveryScript : public ::testing::TestWithParam<language_case> {};

// The page is short enough for one chunk, so the text in the first request must be the whole page,
// compared exactly. This fixture does not derive from SummarizationRun, so the test builds its own
// folder, settings and options.
TEST_P(ChunkRequestInEveryScript, CarriesThePapersWords) {
    const scratch_folder folder(std::string("script-") + GetParam().name);
    fake_service service(summaries_then("essay"));
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {GetParam().page});
    service_settings settings;
    settings.api_key = "sk-test-secret";
    settings.base_url = service.base_url();
    chat_client client(settings);
    recorder r;
    run_options options;
    options.final_pause = std::chrono::milliseconds(0);
    testing::run_to_file(pdf, "", client, r.observer(), options);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(chunk_text_of(requests[0]), GetParam().sent);
    // The character-count line counts code points, not bytes.
    ASSERT_EQ(r.traces.size(), 1u);
    EXPECT_EQ(r.traces[0], std::to_string(count_code_points(GetParam().sent)));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ChunkRequestInEveryScript,
    ::testing::Values(
        language_case{"German",
                      "Die Gr\u00F6\u00DFe der Stichprobe betr\u00E4gt 42 Personen; \u00DCberg\u00E4nge "
                      "wurden gem\u00E4\u00DF \u00A7 3 gez\u00E4hlt.",
                      "Die Gr\u00F6\u00DFe der Stichprobe betr\u00E4gt 42 Personen; \u00DCberg\u00E4nge wurden "
                      "gem\u00E4\u00DF \u00A7 3 gez\u00E4hlt."},
        language_case{"FrenchWithLigatures",
                      "Les r\u00E9sultats \uFB01naux montrent l'e\uFB03cacit\u00E9 du traitement, \u00AB sans "
                      "e\uFB00et \u00BB secondaire.",
                      "Les r\u00E9sultats finaux montrent l'efficacit\u00E9 du traitement, \u00AB sans effet "
                      "\u00BB secondaire."},
        language_case{"Greek",
                      "\u0397 \u03B1\u03BD\u03AC\u03BB\u03C5\u03C3\u03B7 \u03C4\u03C9\u03BD "
                      "\u03B4\u03B5\u03B4\u03BF\u03BC\u03AD\u03BD\u03C9\u03BD \u03AD\u03B4\u03B5\u03B9"
                      "\u03BE\u03B5 \u03B4\u03B9\u03B1\u03C6\u03BF\u03C1\u03AC.",
                      "\u0397 \u03B1\u03BD\u03AC\u03BB\u03C5\u03C3\u03B7 \u03C4\u03C9\u03BD "
                      "\u03B4\u03B5\u03B4\u03BF\u03BC\u03AD\u03BD\u03C9\u03BD \u03AD\u03B4\u03B5\u03B9"
                      "\u03BE\u03B5 \u03B4\u03B9\u03B1\u03C6\u03BF\u03C1\u03AC."},
        language_case{"Russian",
                      "\u0420\u0435\u0437\u0443\u043B\u044C\u0442\u0430\u0442\u044B "
                      "\u043F\u043E\u043A\u0430\u0437\u044B\u0432\u0430\u044E\u0442 \u0440\u043E\u0441"
                      "\u0442 \u043D\u0430 12 %.",
                      "\u0420\u0435\u0437\u0443\u043B\u044C\u0442\u0430\u0442\u044B "
                      "\u043F\u043E\u043A\u0430\u0437\u044B\u0432\u0430\u044E\u0442 \u0440\u043E\u0441"
                      "\u0442 \u043D\u0430 12 %."},
        language_case{"Chinese",
                      "\u7814\u7A76\u7ED3\u679C\u8868\u660E\uFF0C\u6A21\u578B\u7684\u51C6\u786E\u7387"
                      "\u8FBE\u5230\u767E\u5206\u4E4B\u4E5D\u5341\u3002",
                      "\u7814\u7A76\u7ED3\u679C\u8868\u660E\uFF0C\u6A21\u578B\u7684\u51C6\u786E\u7387"
                      "\u8FBE\u5230\u767E\u5206\u4E4B\u4E5D\u5341\u3002"},
        // Set in visual order, right to left, as PDF writers place Arabic glyphs.
        language_case{"Arabic",
                      "\u0627\u0646\u0633\u062D\u062A \u0629\u0633\u0627\u0631\u062F\u0644\u0627 "
                      "\u062C\u0626\u0627\u062A\u0646 \u0631\u0647\u0638\u062A",
                      "\u062A\u0638\u0647\u0631 \u0646\u062A\u0627\u0626\u062C "
                      "\u0627\u0644\u062F\u0631\u0627\u0633\u0629 \u062A\u062D\u0633\u0646\u0627"},
        language_case{"MathematicalSymbols",
                      "For all x \u2208 \u211D: x\u00B2 \u2265 0, \u2211 a\u1D62 \u2264 \u221E and "
                      "\u222B f(x) dx \u2248 \u03C0/2 \u00B1 10\u207B\u00B3.",
                      "For all x \u2208 \u211D: x\u00B2 \u2265 0, \u2211 a\u1D62 \u2264 \u221E and "
                      "\u222B f(x) dx \u2248 \u03C0/2 \u00B1 10\u207B\u00B3."}),
    [](const ::testing::TestParamInfo<language_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
