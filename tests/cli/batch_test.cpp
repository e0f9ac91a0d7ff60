// velloquin-cli with several papers, against the fake service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/wait.h>

#include "base/terminal_text.h"
#include "cli/batch_report.h"
#include "cli/cli_main.h"
#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/terminal_program.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test paper carries one of these words; the fake service's answers
// name the word they were given, so an essay tells which paper it is from.
const std::vector<std::string> paper_words = {"aardvark", "bison", "cheetah"};

// The words are tried in list order, not in the order they stand in the body, so a body naming
// both bison and aardvark counts as aardvark. A body with none of them, such as that of a GET for
// the model list, gives "nothing" and so still gets an answer.
std::string word_in(const std::string& body) {
    for (const std::string& word : paper_words) {
        if (body.find(word) != std::string::npos) return word;
    }
    return "nothing";
}

// A one-chunk paper costs two requests, one for the chunk and one for the essay, and this phrase
// in the body is all that tells them apart. If the final prompt loses the phrase, essays come back
// as "summary ..." and the file checks fail.
bool is_final(const recorded_request& request) { return request.body.find("Take the following") != std::string::npos; }

// "summary <word>" for a chunk, "essay <word>" for the final request.
fake_reply echo_reply(const recorded_request& request) {
    return completion_reply((is_final(request) ? "essay " : "summary ") + word_in(request.body));
}

struct cli_result {
    int status;
    std::string out, err;
};

// The row of `name` in the end table: requests, tokens, seconds, figures not found, result.
struct table_row {
    // No row can parse to -1, because the pattern in row_of takes digits only for this column.
    long requests = -1;
    std::string tokens, not_found, result;
    std::size_t line = 0;  // its place among the lines of standard error
};

// Names go into a pattern, and "paper (2)" has parentheses that would otherwise form a group,
// match without them and shift the numbers of the captures. In the replacement $& stands for the
// matched character, so "paper (2)" becomes "paper \(2\)".
std::string regex_escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Finds the first line that is a table row for exactly this name and gives nullopt when there is
// none. Status lines such as "a: Status: Done!" do not match, since the name must be followed by
// at least two spaces and a number. For the same reason "paper" matches neither the heading "paper
// requests" nor the row of "paper (2)".
std::optional<table_row> row_of(const std::string& err, const std::string& name) {
    // The captures are requests, tokens, figures not found and result; seconds must have one
    // decimal but are not kept. A "-" is allowed where a figure is unknown. The result takes the
    // rest of the line, so an error text may hold spaces and digits.
    const std::regex row("^" + regex_escaped(name) + R"( *  +(\d+)  +(\d+|-)  +\d+\.\d  +(\d+|-)  (.*)$)");
    const auto lines = lines_of(err);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        if (std::regex_match(lines[i], match, row))
            return table_row{std::stol(match[1]), match[2], match[3], match[4], i};
    }
    return std::nullopt;
}

// Runs the program inside the test process, with files in a scratch folder. GoogleTest makes a new
// fixture object for each test, so no test sees another's papers or essays. Tests that need a
// command line without --output-dir call run_cli themselves, because run() puts that option into
// each command line.
class Batch : public ::testing::Test {
protected:
    // Writes the config anew, runs to the end and returns the exit status with all that was
    // written to both streams. The caller gives only its own options and paper paths. A null
    // cancel means that nothing can stop the run early.
    cli_result run(const std::string& base_url, std::vector<std::string> arguments,
                   const cancel_request* cancel = nullptr, bool real_sleep = false) {
        const std::string config = folder.file("config.ini");
        write_whole_file(config, "[openai]\napi_key = sk-batch-secret\nbase_url = " + base_url + "\n");
        // Put in at the front so that the program name is element 0 and the caller's arguments,
        // which may end in a list of papers, stay last and in order.
        arguments.insert(arguments.begin(), {"velloquin-cli", "--config", config, "--output-dir", out()});
        std::ostringstream out_stream, err_stream;
        cli_environment environment{out_stream, err_stream, false, {}, 0ms};
        // Waits before a retry return at once, so three attempts at a failing request take no real
        // time. Tests that measure a pause or a cancel ask for real_sleep instead and keep the
        // default hook.
        if (!real_sleep) environment.hooks.sleep = [](std::chrono::milliseconds) {};
        environment.cancel = cancel;
        const int status = run_cli(arguments, environment);
        return {status, out_stream.str(), err_stream.str()};
    }
    // Only forms the path. A test that lists the folder or puts an earlier essay in it has to
    // create it first.
    std::string out() const { return folder.file("out"); }
    std::string out(const std::string& name) const { return folder.file("out/" + name); }
    // A one-page paper that mentions `word`.
    std::string paper(const std::string& relative, const std::string& word) {
        const std::string path = folder.file(relative);
        // Lets a relative path such as "x/paper.pdf" name a folder that is not there yet; one that
        // already exists is no error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_pdf(path, {"This paper studies the " + word + " in its habitat."});
        return path;
    }
    // A directory is listed in no fixed order, so the names are sorted to be comparable with a
    // fixed list. The folder must exist, or the iterator throws.
    std::vector<std::string> out_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    scratch_folder folder{"batch"};
};

// What a service does in the table below.
enum class service_kind { echo, refuses_key, unknown_model, fails_aardvark, unreachable };

// Chooses the answer from the kind and the request alone and keeps no state, so requests may come
// in any order or at the same time.
fake_reply service_reply(service_kind kind, const recorded_request& request) {
    switch (kind) {
        case service_kind::refuses_key:
            return error_reply(401, "Incorrect API key provided: sk-batc*****cret.", "invalid_request_error",
                               "invalid_api_key");
        case service_kind::unknown_model:
            // Looking up the models is a GET and must succeed here, as the error message offers
            // the names it returns. Only the other requests get the 404. The service thus sees two
            // requests, while the program's totals line speaks of one.
            if (request.method == "GET") return model_list_reply({"gpt-4o", "o3-mini"});
            return error_reply(404, "The model `gpt-4o-mini` does not exist or you do not have access to it.",
                               "invalid_request_error", "model_not_found");
        case service_kind::fails_aardvark:
            // The choice goes by the paper's word, not its name, so "a.pdf" and "x/paper.pdf" both
            // fail, on each attempt. With "c.pdf" going through, that makes 3 + 3 + 2 = 8
            // requests.
            if (word_in(request.body) == "aardvark")
                return error_reply(500, "The server had an error.", "server_error");
            return echo_reply(request);
        // For unreachable the run is given another URL, so the answer chosen here plays no part in
        // that case.
        default: return echo_reply(request);
    }
}

struct batch_case {
    const char* name;
    service_kind service;
    std::vector<std::string> arguments;  // besides --config and --output-dir; "a.pdf" etc. made by the fixture
    int status;
    std::size_t requests;                                     // as the service saw them
    std::vector<std::pair<std::string, std::string>> rows;    // paper name, result (a part of an error)
    std::vector<std::pair<std::string, std::string>> essays;  // file in out/, content ("" for none)
    std::vector<std::string> err_lines;                       // lines that must be on standard error
    std::string totals;                                       // the start of the last line
};

// Joins the files and run() of Batch with one row of the table. It is a class of its own so that
// the plain Batch tests are not repeated for each row.
class BatchCases : public Batch, public ::testing::WithParamInterface<batch_case> {};

// Each case starts from the same set of files and names the ones it wants. The checks then go from
// exit status to request count, table rows, essay files, single lines and the totals line, so one
// row describes a whole run.
TEST_P(BatchCases, RunsEveryPaperAndEndsWithATable) {
    const batch_case& c = GetParam();
    paper("a.pdf", "aardvark");
    // It has the extension of a PDF but not the content, so it fails while being read and adds
    // nothing to the request count: three papers with this one among them cost 2 + 0 + 2 = 4.
    write_whole_file(folder.file("b.pdf"), "these are notes, not a PDF\n");
    paper("c.pdf", "cheetah");
    paper("x/paper.pdf", "aardvark");
    paper("y/paper.pdf", "bison");
    paper("z/paper.pdf", "cheetah");
    paper("in/b.pdf", "bison");
    // The capital extension shows that a folder's PDFs are found whatever the case of their
    // ending. The name also fixes the order, with "A" before "b", and notes.txt beside them must
    // be passed over.
    paper("in/A.PDF", "aardvark");
    write_whole_file(folder.file("in/notes.txt"), "not a paper");
    paper("bison.pdf", "bison");
    std::filesystem::create_directories(out());
    // Serves three kinds of case: it must survive --skip-existing, be replaced without that
    // option, and stay as it is when the batch stops before its paper is reached.
    write_whole_file(out("bison.txt"), "earlier essay");
    fake_service service(
        [&c](const recorded_request& request, std::size_t) { return service_reply(c.service, request); });

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        // Anything not starting with a dash becomes a path in the scratch folder. An option's
        // value must therefore be joined to it, as in "--jobs=3"; a separate "3" would be turned
        // into a paper path.
        arguments.push_back(argument.front() == '-' ? argument : folder.file(argument));
    }
    // The fake service runs in the unreachable case too, which lets the check below show that it
    // got no request.
    const std::string url = c.service == service_kind::unreachable ? "http://127.0.0.1:1/v1" : service.base_url();
    const cli_result r = run(url, arguments);

    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(service.request_count(), c.requests);
    std::size_t last_row_line = 0;
    const auto err_lines = lines_of(r.err);
    for (const auto& [name, result] : c.rows) {
        const auto row = row_of(r.err, name);
        // An assertion that ends the test, since the row is dereferenced right after it.
        ASSERT_TRUE(row) << "no row for " << name << " in\n" << r.err;
        EXPECT_THAT(row->result, HasSubstr(result)) << name;
        // Strictly greater, starting from 0, so the first row cannot be the first line of standard
        // error and two papers cannot share one row.
        EXPECT_GT(row->line, last_row_line) << name << ": the rows come in the order of the papers";
        last_row_line = row->line;
    }
    for (const auto& [file, content] : c.essays) {
        // Empty content stands for a file that must not exist, so a failed or unreached paper
        // leaves not even an empty essay behind.
        if (content.empty()) {
            EXPECT_FALSE(std::filesystem::exists(out(file))) << file;
        } else {
            EXPECT_EQ(read_whole_file(out(file)), content) << file;
        }
    }
    for (const std::string& line : c.err_lines) {
        // Compares beginnings only and looks at all lines, because the order of lines from papers
        // running side by side is not fixed, and messages may go on with details.
        EXPECT_THAT(err_lines, ::testing::Contains(::testing::StartsWith(line))) << r.err;
    }
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // last line begins with the expected totals.
    EXPECT_EQ(err_lines.back().rfind(c.totals, 0), 0u) << err_lines.back();
    EXPECT_THAT(r.err, Not(HasSubstr("sk-batch-secret")));
    // Essays are not to leave temporary files behind, whether the paper succeeded, failed or was
    // never run.
    for (const std::string& name : out_files()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The numbers follow from the fake service. A one-chunk paper that goes through costs 2 requests,
// and each completed answer counts 10 prompt and 5 completion tokens, so two good papers give 4
// requests, 40 and 20 tokens. An error of one paper lets the others run on; a refused key, an
// unknown model or a failed connection leaves the rest "not run". Any failed paper makes the
// status 1, while a skipped one leaves it 0.
const std::vector<batch_case> batch_cases = {
    {"three_papers_one_broken",
     service_kind::echo,
     {"a.pdf", "b.pdf", "c.pdf"},
     1,
     4,
     {{"a", "ok"}, {"b", "is not a PDF"}, {"c", "ok"}},
     {{"a.txt", "essay aardvark"}, {"b.txt", ""}, {"c.txt", "essay cheetah"}},
     {"a: Status: Extracting text from PDF...", "a: Status: Done!", "b: velloquin-cli: error: ", "c: Status: Done!"},
     "velloquin-cli: 3 papers: 2 ok, 1 failed; 4 requests, 40 prompt tokens, 20 completion tokens"},
    {"three_papers_one_broken_three_at_once",
     service_kind::echo,
     {"--jobs=3", "a.pdf", "b.pdf", "c.pdf"},
     1,
     4,
     {{"a", "ok"}, {"b", "is not a PDF"}, {"c", "ok"}},
     {{"a.txt", "essay aardvark"}, {"b.txt", ""}, {"c.txt", "essay cheetah"}},
     {"a: Status: Done!", "b: velloquin-cli: error: ", "c: Status: Done!"},
     "velloquin-cli: 3 papers: 2 ok, 1 failed; 4 requests"},
    {"a_service_error_fails_only_its_paper",
     service_kind::fails_aardvark,
     {"a.pdf", "x/paper.pdf", "c.pdf"},
     1,
     3 + 3 + 2,
     {{"a", "HTTP 500 after 3 attempts"}, {"paper", "HTTP 500 after 3 attempts"}, {"c", "ok"}},
     {{"a.txt", ""}, {"c.txt", "essay cheetah"}},
     {"a: velloquin-cli: chunk 1 of 1: HTTP 500, retrying", "a: velloquin-cli: error: chunk 1 of 1: HTTP 500",
      "paper: velloquin-cli: error: chunk 1 of 1: HTTP 500"},
     "velloquin-cli: 3 papers: 1 ok, 2 failed; 8 requests"},
    {"same_names_from_different_folders",
     service_kind::echo,
     {"x/paper.pdf", "y/paper.pdf", "z/paper.pdf"},
     0,
     6,
     {{"paper", "ok"}, {"paper (2)", "ok"}, {"paper (3)", "ok"}},
     {{"paper.txt", "essay aardvark"}, {"paper (2).txt", "essay bison"}, {"paper (3).txt", "essay cheetah"}},
     {"paper (2): Status: Done!"},
     "velloquin-cli: 3 papers: 3 ok; 6 requests"},
    {"a_folder_gives_its_pdfs_in_name_order",
     service_kind::echo,
     {"in", "c.pdf"},
     0,
     6,
     {{"A", "ok"}, {"b", "ok"}, {"c", "ok"}},
     {{"A.txt", "essay aardvark"}, {"b.txt", "essay bison"}, {"c.txt", "essay cheetah"}, {"notes.txt", ""}},
     {"A: Status: Done!"},
     "velloquin-cli: 3 papers: 3 ok; 6 requests"},
    {"skip_existing_leaves_a_written_essay_alone",
     service_kind::echo,
     {"--skip-existing", "bison.pdf", "c.pdf"},
     0,
     2,
     {{"bison", "skipped (essay exists)"}, {"c", "ok"}},
     {{"bison.txt", "earlier essay"}, {"c.txt", "essay cheetah"}},
     {"bison: velloquin-cli: skipped, \""},
     "velloquin-cli: 2 papers: 1 ok, 1 skipped; 2 requests"},
    {"without_skip_existing_an_essay_is_replaced",
     service_kind::echo,
     {"bison.pdf"},
     0,
     2,
     {{"bison", "ok"}},
     {{"bison.txt", "essay bison"}},
     {"bison: Status: Done!"},
     "velloquin-cli: 1 paper: 1 ok; 2 requests"},
    {"a_refused_key_stops_the_batch",
     service_kind::refuses_key,
     {"a.pdf", "bison.pdf", "c.pdf"},
     1,
     1,
     {{"a", "HTTP 401: the service rejected the API key"}, {"bison", "not run"}, {"c", "not run"}},
     {{"a.txt", ""}, {"bison.txt", "earlier essay"}, {"c.txt", ""}},
     {"velloquin-cli: error: chunk 1 of 1: HTTP 401: the service rejected the API key"},
     "velloquin-cli: 3 papers: 1 failed, 2 not run; 1 request"},
    {"an_unknown_model_stops_the_batch",
     service_kind::unknown_model,
     {"a.pdf", "bison.pdf", "c.pdf"},
     1,
     2,  // the chunk request, and the list of models the error offers
     {{"a", "is not available to this account"}, {"bison", "not run"}, {"c", "not run"}},
     {{"a.txt", ""}, {"bison.txt", "earlier essay"}, {"c.txt", ""}},
     {"velloquin-cli: error: chunk 1 of 1: HTTP 404: model \"gpt-4o-mini\" is not available"},
     "velloquin-cli: 3 papers: 1 failed, 2 not run; 1 request"},
    {"an_unreachable_service_stops_the_batch",
     service_kind::unreachable,
     {"a.pdf", "bison.pdf"},
     1,
     0,
     {{"a", "could not connect to 127.0.0.1"}, {"bison", "not run"}},
     {{"a.txt", ""}, {"bison.txt", "earlier essay"}},
     {"velloquin-cli: error: chunk 1 of 1: could not connect to 127.0.0.1"},
     "velloquin-cli: 2 papers: 1 failed, 1 not run; 0 requests"},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Papers, BatchCases, ::testing::ValuesIn(batch_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate limit met by one paper holds the requests of the papers running
// beside it.
TEST_F(Batch, ARateLimitDuringThreeJobsPausesEveryPaper) {
    for (const std::string& word : paper_words) paper(word + ".pdf", word);
    constexpr auto pause = 600ms;
    // Guards the variables below, which the service's handler changes for several requests at once
    // and the test reads after the run.
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t first_requests = 0;
    bool all_three_at_once = false;
    std::string limited_word;
    std::chrono::steady_clock::time_point limited_at;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> later;  // after the first three
    fake_service service([&](const recorded_request& request, std::size_t index) {
        std::unique_lock lock(mutex);
        // The indexes 0 to 2 belong to the chunk requests of the three papers. What comes after
        // them should have waited out the pause, so its time of arrival is kept.
        if (index >= 3) {
            later.emplace_back(std::chrono::steady_clock::now(), word_in(request.body));
            return echo_reply(request);
        }
        // The three chunk requests wait for each other: the papers run at once.
        ++first_requests;
        arrived.notify_all();
        // Waiting gives up the mutex, which is what lets the other two handlers in to raise the
        // count. The bound of 5 s keeps a handler from waiting for ever when fewer than three
        // requests come.
        all_three_at_once = arrived.wait_for(lock, 5s, [&] { return first_requests == 3; });
        // Which paper comes first depends on the threads, so its word is recorded and the checks
        // below follow it.
        if (index == 0) {
            limited_word = word_in(request.body);
            // Taken before the 429 is sent, so the client starts its pause a little later than
            // this and the measured gap errs on the long side.
            limited_at = std::chrono::steady_clock::now();
            fake_reply limited =
                error_reply(429, "Rate limit reached for requests.", "requests", "rate_limit_exceeded");
            // Gives the wait in milliseconds, here "600", which the program reports as "retrying
            // in 1 s".
            limited.headers.emplace_back("retry-after-ms", std::to_string(pause.count()));
            return limited;
        }
        fake_reply reply = echo_reply(request);
        // Has to stay well under the 600 ms pause: at 100 ms the two other papers are ready to
        // send their final requests with about 500 ms of the pause left.
        reply.delay = 100ms;  // answered after the 429: the final requests come during the pause
        return reply;
    });

    const cli_result r =
        run(service.base_url(),
            {"--jobs=3", folder.file("aardvark.pdf"), folder.file("bison.pdf"), folder.file("cheetah.pdf")}, nullptr,
            /*real_sleep=*/true);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(all_three_at_once);
    std::lock_guard lock(mutex);
    ASSERT_EQ(later.size(), 4u);  // the retry and three final requests
    for (const auto& [at, word] : later) {
        // The 50 ms are an allowance for timing, so a request 550 ms after the 429 still passes,
        // while one sent as soon as its summary came, after about 100 ms, does not.
        EXPECT_GE(at - limited_at, pause - 50ms) << word << " sent during the pause";
    }
    // Only the limited paper was told of a retry; each row counts its own requests.
    for (const std::string& word : paper_words) {
        const bool limited = word == limited_word;
        EXPECT_EQ(read_whole_file(out(word + ".txt")), "essay " + word);
        // Compares two truth values, so the retry line must be there for the limited paper and
        // must be missing for the other two.
        EXPECT_EQ(
            r.err.find(word + ": velloquin-cli: chunk 1 of 1: rate limited, retrying in 1 s") != std::string::npos,
            limited)
            << r.err;
        const auto row = row_of(r.err, word);
        ASSERT_TRUE(row) << r.err;
        // The limited paper has its 429, the retry and the final request; the others have two
        // each, which makes the 7 of the totals line.
        EXPECT_EQ(row->requests, limited ? 3 : 2) << word;
        // Two completed answers of 10 + 5 tokens each. The 429 brings no tokens, so the limited
        // paper has the same 30 in spite of its third request.
        EXPECT_EQ(row->tokens, "30") << word;
    }
    EXPECT_THAT(r.err, HasSubstr("velloquin-cli: 3 papers: 3 ok; 7 requests, 60 prompt tokens, 30 completion tokens"));
}

// Each paper's essay is checked against its own paper: a line with the
// paper's name after its essay, and the not-found count in the table ("-"
// when the check is off).
TEST_F(Batch, ChecksEachEssaysFiguresAgainstItsOwnPaper) {
    for (const std::string& word : paper_words) {
        write_pdf(folder.file(word + ".pdf"), {"The " + word + " sleeps 14.5 hours; 1,204 were seen.", "Page 2."});
    }
    fake_service service([](const recorded_request& request, std::size_t) {
        const std::string word = word_in(request.body);
        if (!is_final(request)) return completion_reply("summary " + word);
        // Of its three figures, 14.5 and 1,204 stand in the paper and 37.2% does not, hence "2 of
        // 3 found". The essay for any other word holds no figure at all.
        if (word == "aardvark") return completion_reply("The aardvark sleeps 14.5 hours; 37.2% hunt, 1,204 seen.");
        return completion_reply("The " + word + " rests.");
    });
    const std::vector<std::string> papers = {folder.file("aardvark.pdf"), folder.file("bison.pdf")};
    const cli_result r = run(service.base_url(), papers);
    EXPECT_EQ(r.status, 0) << r.err;
    // The two lines may stand anywhere among the others and in either order.
    EXPECT_THAT(lines_of(r.err),
                ::testing::IsSupersetOf({"aardvark: figures: 2 of 3 found in the paper; not found: 37.2%",
                                         "bison: figures: none in the essay"}));
    EXPECT_EQ(row_of(r.err, "aardvark")->not_found, "1");
    // An essay without figures was still checked and so counts 0; "-" is kept for a run in which
    // no check was made.
    EXPECT_EQ(row_of(r.err, "bison")->not_found, "0");
    EXPECT_EQ(read_whole_file(out("aardvark.txt")), "The aardvark sleeps 14.5 hours; 37.2% hunt, 1,204 seen.")
        << "the file holds the essay alone";

    // The second run uses the same output folder. Its essays replace the first ones, since
    // --skip-existing is not given.
    std::vector<std::string> unchecked = papers;
    unchecked.insert(unchecked.begin(), "--no-figures-check");
    const cli_result off = run(service.base_url(), unchecked);
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_THAT(off.err, Not(HasSubstr("figures:")));
    EXPECT_EQ(row_of(off.err, "aardvark")->not_found, "-");
}

// A cancel while the second of three papers waits for its answer.
TEST_F(Batch, ACancelStopsThePapersAndKeepsWhatIsDone) {
    for (const std::string& word : paper_words) paper(word + ".pdf", word);
    std::filesystem::create_directories(out());
    write_whole_file(out("bison.txt"), "earlier essay");
    // Declared before the service, whose handler refers to it, so that it is destroyed after the
    // service.
    cancel_request cancel;
    fake_service service([&](const recorded_request& request, std::size_t) {
        fake_reply reply = echo_reply(request);
        if (word_in(request.body) == "bison") {
            // Cancelling from inside the handler fixes the moment: aardvark has had both its
            // answers, bison's chunk request is in flight and cheetah has not begun. A timer in
            // the test could not promise that.
            cancel.request(143);  // as SIGTERM does
            reply.delay = 20s;    // cut short when the service stops
        }
        return reply;
    });

    const auto started = std::chrono::steady_clock::now();
    const cli_result r =
        run(service.base_url(), {folder.file("aardvark.pdf"), folder.file("bison.pdf"), folder.file("cheetah.pdf")},
            &cancel, /*real_sleep=*/true);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(r.status, 143) << r.err;
    // The limit lies between an immediate stop and the 20 s the answer is held back, so a run that
    // waits for the answer fails here.
    EXPECT_LT(took, 10s) << "the request in flight was not abandoned";
    EXPECT_EQ(service.request_count(), 3u);  // aardvark's two, bison's chunk
    EXPECT_EQ(read_whole_file(out("aardvark.txt")), "essay aardvark");
    EXPECT_EQ(read_whole_file(out("bison.txt")), "earlier essay");
    // The exact list shows that cheetah got no file and that the abandoned bison left no temporary
    // one.
    EXPECT_EQ(out_files(), (std::vector<std::string>{"aardvark.txt", "bison.txt"}));
    const auto lines = lines_of(r.err);
    EXPECT_THAT(lines, ::testing::Contains("velloquin-cli: cancelled"));
    EXPECT_EQ(row_of(r.err, "aardvark")->result, "ok");
    EXPECT_EQ(row_of(r.err, "bison")->result, "cancelled");
    EXPECT_EQ(row_of(r.err, "cheetah")->result, "not run");
    // The request that was given up counts as sent: 2 for aardvark and 1 for bison.
    EXPECT_EQ(lines.back().rfind("velloquin-cli: 3 papers: 1 ok, 1 cancelled, 1 not run; 3 requests", 0), 0u)
        << lines.back();
}

// Each case must end with status 2, nothing on standard output and one given last error line. It
// calls run_cli directly because several cases are about --output-dir being absent.
TEST_F(Batch, CommandLinesThatCannotWorkExitWithTwo) {
    const std::string a = paper("a.pdf", "aardvark");
    const std::string b = paper("b.pdf", "bison");
    const std::string empty = folder.file("empty");
    std::filesystem::create_directories(empty);
    const std::string config = folder.file("config.ini");
    write_whole_file(config, "[openai]\napi_key = sk-batch-secret\nbase_url = http://127.0.0.1:1/v1\n");
    struct usage_case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string see = " (see velloquin-cli --help)";
    // The job count is tried just outside its range on both sides, with 0 and 9. An empty value
    // and a missing one share a message without "(not ...)", as there is no value to quote. The
    // empty folder's message has no pointer to --help, since the command line itself is well
    // formed.
    const std::vector<usage_case> cases = {
        {{a, b}, "more than one PDF file given (" + b + ") without --output-dir" + see},
        {{folder.file("in")}, "\"" + folder.file("in") + "\" is a folder; its papers need --output-dir DIR" + see},
        {{"--output-dir", out(), "--output", out("x.txt"), a},
         "options --output and --output-dir do not go together" + see},
        {{"--skip-existing", a}, "option --skip-existing needs --output-dir" + see},
        {{"--output-dir", out(), "--jobs", "9", a, b}, "option --jobs needs a number from 1 to 8 (not 9)" + see},
        {{"--output-dir", out(), "-j", "0", a, b}, "option --jobs needs a number from 1 to 8 (not 0)" + see},
        {{"--output-dir", out(), "--jobs=", a}, "option --jobs needs a number from 1 to 8" + see},
        {{"--output-dir", out(), a, "--jobs"}, "option --jobs needs a number from 1 to 8" + see},
        {{"--output-dir", out(), a, empty}, "the folder \"" + empty + "\" holds no PDF file"},
    };
    // The cases above hold only the path of this folder, so it is enough to create it before the
    // first run. It has to exist, or the path would not be recognized as a folder.
    std::filesystem::create_directories(folder.file("in"));
    for (const auto& c : cases) {
        // Adds the expected message to any failure in the loop, which tells the cases apart.
        SCOPED_TRACE(c.error);
        std::vector<std::string> arguments = {"velloquin-cli", "--config", config};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::ostringstream out_stream, err_stream;
        const int status = run_cli(arguments, {out_stream, err_stream, false, {}, 0ms});
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out_stream.str(), "");
        EXPECT_EQ(lines_of(err_stream.str()).back(), "velloquin-cli: error: " + c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(out("a.txt")));
}

// A folder no essay can be written to stops the batch before a paper is read
// or paid for, as a refused key would after its first request.
TEST_F(Batch, AnOutputFolderThatTakesNoFileStopsTheBatchAtOnce) {
    // Taking write permission from a scratch folder would not do, as root may write there all the
    // same. In /sys the kernel itself refuses new files.
    if (!std::filesystem::is_directory("/sys")) GTEST_SKIP() << "no /sys: no folder that root cannot write";
    fake_service service([](const recorded_request& request, std::size_t) { return echo_reply(request); });
    const std::string config = folder.file("config.ini");
    write_whole_file(config, "[openai]\napi_key = sk-batch-secret\nbase_url = " + service.base_url() + "\n");
    std::ostringstream out_stream, err_stream;
    const int status = run_cli({"velloquin-cli", "--config", config, "--output-dir", "/sys", paper("a.pdf", "aardvark"),
                                paper("b.pdf", "bison")},
                               {out_stream, err_stream, false, {}, 0ms});
    // Status 1 and not 2: the command line is valid and the failure comes from the folder.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines_of(err_stream.str()).back(),
              "velloquin-cli: error: cannot write the essays: no file can be made in the folder \"/sys\": Permission "
              "denied");
    EXPECT_EQ(service.request_count(), 0u);
}

// The live lines drawn on a terminal: what follows each "\r\033[2K" that
// starts with the bar, up to the next control character.
std::vector<std::string> live_lines(const std::string& terminal) {
    std::vector<std::string> lines;
    const std::string clear = "\r\033[2K";
    // Each clear sequence begins a redraw. One followed by something other than the bar, such as a
    // message or another escape sequence, is passed over.
    for (auto at = terminal.find(clear); at != std::string::npos; at = terminal.find(clear, at + 1)) {
        const auto start = at + clear.size();
        if (terminal.compare(start, 1, "[") != 0) continue;
        const auto end = terminal.find_first_of("\r\n\033", start);
        // When no control character follows, end is npos and the length becomes very large; substr
        // then stops at the end of the text.
        lines.push_back(terminal.substr(start, end - start));
    }
    return lines;
}

// velloquin-cli itself with two papers at a time on a terminal: the live line
// shows the batch (papers done of all, the running ones by name) on one
// line that fits the terminal, also after the terminal is made narrower.
TEST_F(Batch, TheLiveLineShowsTheBatchAndFitsTheTerminal) {
    fake_service service([](const recorded_request& request, std::size_t) {
        fake_reply reply = echo_reply(request);
        reply.delay = 300ms;  // long enough for two papers to run side by side
        return reply;
    });
    const std::string config = folder.file("config.ini");
    // The program runs as a process of its own here, so whatever it needs has to come through this
    // file and the arguments; the hooks that run() sets cannot reach it.
    write_whole_file(config,
                     "[openai]\napi_key = sk-batch-secret\nbase_url = " + service.base_url() + "\njournal = off\n");
    const std::vector<std::string> names = {"first-paper", "second-paper", "third-paper"};
    std::vector<std::string> argv = {std::string(VELLOQUIN_BINARY_DIR) + "/bin/velloquin-cli",
                                     "--config",
                                     config,
                                     "--output-dir",
                                     out(),
                                     "--jobs",
                                     "2"};
    for (std::size_t i = 0; i < names.size(); ++i) argv.push_back(paper(names[i] + ".pdf", paper_words[i]));
    constexpr unsigned short wide = 100, narrow = 52;

    terminal_program cli(argv, false, wide);
    ASSERT_TRUE(cli.started());
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // The comma before the name shows that the second paper is listed behind another running one,
    // so the resize comes while both are at work. After 20 s the loop gives up and the checks
    // below report what is missing.
    while (cli.terminal().find(", second-paper") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(10ms);
    }
    // Read before the resize, so that nothing drawn for the narrow width is counted among the wide
    // lines.
    const std::size_t before_resize = cli.terminal().size();
    cli.resize(narrow);
    const std::optional<int> status = cli.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    const std::string terminal = cli.terminal();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << terminal;

    const std::vector<std::string> wide_lines = live_lines(terminal.substr(0, before_resize));
    ASSERT_FALSE(wide_lines.empty()) << terminal;
    bool both_running = false;
    for (const std::string& line : wide_lines) {
        // One cell less than the width, so at most 99 here and 51 after the resize; the last
        // column stays free.
        EXPECT_LE(cells_of(line), wide - 1u) << line;
        EXPECT_THAT(line, ::testing::MatchesRegex(R"(\[[#.]{30}\] +[0-9]+%  [0-3] of 3 done.*)")) << line;
        // One line has to name both papers. Lines from the start or the end of the run may name
        // fewer, so this is gathered over all of them.
        both_running = both_running || (line.find("running: first-paper") != std::string::npos &&
                                        line.find(", second-paper") != std::string::npos);
    }
    EXPECT_TRUE(both_running) << ::testing::PrintToString(wide_lines);
    // Once the program has heard of the resize (it clears the rows the
    // rewrapped line took), every line fits the narrow terminal.
    const auto heard = terminal.find("\r\033[2K\033[1A", before_resize);
    // Lines drawn between the resize and this point may still have the old width and are left out.
    // The assertion also keeps npos from reaching substr, which would throw.
    ASSERT_NE(heard, std::string::npos) << terminal.substr(before_resize);
    const std::vector<std::string> narrow_lines = live_lines(terminal.substr(heard));
    ASSERT_FALSE(narrow_lines.empty());
    for (const std::string& line : narrow_lines) EXPECT_LE(cells_of(line), narrow - 1u) << line;
    // The bar takes 32 cells, " 100%" 5 and "  3 of 3 done" 13, together 50, so the finished line
    // fits the 51 allowed without being cut.
    EXPECT_EQ(narrow_lines.back(), "[##############################] 100%  3 of 3 done");
    EXPECT_THAT(terminal, Not(HasSubstr("paper 3 of 3")));
}

// Builds the outcome by hand and compares whole lines, spaces included. The name column is as wide
// as "long name", 9 cells, with two spaces after it; the figures stand right-aligned under their
// headings.
TEST(BatchTable, LinesUpTheFiguresAndEndsEachRowWithTheResult) {
    const std::vector<listed_paper> papers = {{"a.pdf", "a", "o/a.txt"},
                                              {"long name.pdf", "long name", "o/long name.txt"},
                                              {"c.pdf", "c", "o/c.txt"},
                                              {"d.pdf", "d", "o/d.txt"}};
    batch_outcome outcome;
    // The outcome is matched to the papers by index, so both need the same length. The fourth
    // entry is never filled in and shows that the default state is "not run".
    outcome.papers.resize(4);
    // The tokens shown are the sum 52650 + 13270 = 65920, and 61.34 seconds appear as 61.3.
    outcome.papers[0] = {paper_state::ok, "", false, {12, 52650, 13270, true}, std::chrono::duration<double>(61.34)};
    // The last value of the inner list is false, and the row shows "-" for tokens although three
    // requests were made: unknown usage is not printed as 0.
    outcome.papers[1] = {paper_state::failed,
                         "chunk 1 of 3: HTTP 500: boom",
                         false,
                         {3, 0, 0, false},
                         std::chrono::duration<double>(2.04)};
    // Set for this paper only; the others keep the default, which the table prints as "-".
    outcome.papers[0].figures_not_found = 12;
    outcome.papers[2] = {paper_state::skipped, "", false, {}, {}};
    EXPECT_EQ(batch_table(papers, outcome),
              (std::vector<std::string>{
                  "paper      requests  tokens  seconds  figures not found  result",
                  "a                12   65920     61.3                 12  ok",
                  "long name         3       -      2.0                  -  chunk 1 of 3: HTTP 500: boom",
                  "c                 0       -      0.0                  -  skipped (essay exists)",
                  "d                 0       -      0.0                  -  not run",
              }));
    // States with no papers are left out of this line; here cancelled is missing.
    EXPECT_EQ(describe_papers(outcome), "4 papers: 1 ok, 1 skipped, 1 failed, 1 not run");
}

// Names line up as the terminal shows them: a wide character takes two
// cells, a control character its escape.
TEST(BatchTable, LinesUpNamesByTheCellsTheyTake) {
    // The first name has two wide characters, six bytes but four cells. The second holds an escape
    // character, printed as the four characters \x1b, which makes it 9 cells and the widest. The
    // first is therefore padded by 5 cells; counting bytes would give 3 and push its figures out
    // of line. Printed raw, the second name would clear the screen.
    const std::vector<listed_paper> papers = {{"\xE8\xAB\x96\xE6\x96\x87.pdf", "\xE8\xAB\x96\xE6\x96\x87", "o/a.txt"},
                                              {"x\x1b[2Jy.pdf", "x\x1b[2Jy", "o/b.txt"}};
    batch_outcome outcome;
    outcome.papers.resize(2);
    EXPECT_EQ(batch_table(papers, outcome),
              (std::vector<std::string>{
                  "paper      requests  tokens  seconds  figures not found  result",
                  "\xE8\xAB\x96\xE6\x96\x87              0       -      0.0                  -  not run",
                  "x\\x1b[2Jy         0       -      0.0                  -  not run",
              }));
}

}  // namespace
}  // namespace velloquin
