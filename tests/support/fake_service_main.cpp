// velloquin-fake-service: a stand-in chat-completion service on 127.0.0.1 for
// manual runs, screenshots and benchmarks. Every chat request gets a canned
// answer: the final-essay request (recognised by its prompt lead) a
// multi-paragraph essay of about 500 words, every other request a summary of
// about 120 words that names the first words of the text it was given.
// GET .../models answers with a short list of models. A request with
// "stream": true gets its answer as events, one word each, --piece-ms apart.
//
//   velloquin-fake-service [--port N] [--delay-ms N] [--piece-ms N] [--fail-first-final] [--key KEY]
//                          [--requests-per-minute N] [--tokens-per-minute N] [--minute-ms N]
//                          [--no-limit-headers] [--no-model-list]
//
// --delay-ms holds every answer (the model list too) that long. --key refuses
// with a 401, as the real service does, every request not carrying that key.
// --fail-first-final refuses the first final-essay request with a 429 the
// client does not retry (an exhausted quota): a run that fails at its last
// step, and a run after it that can finish. --piece-ms defaults to 20.
// --requests-per-minute and --tokens-per-minute limit the service as an
// account is limited (see limited_service.h), over a "minute" of --minute-ms
// (default 60000); each chat request then prints a line
// "limited <ms since start> <status> <tokens charged>". --no-limit-headers
// keeps the limits but leaves the x-ratelimit-* headers out. --no-model-list
// answers GET .../models with a 404, as some compatible servers do.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/limited_service.h"

namespace {

using velloquin::testing::completion_reply;
using velloquin::testing::error_reply;
using velloquin::testing::fake_reply;
using velloquin::testing::recorded_request;

// Compared exactly, case included, with the start of the user message. If the client's prompt lead
// changes, this must change too: otherwise final requests get the short summary and
// --fail-first-final has no effect.
constexpr std::string_view final_lead_start = "Take the following concatenation of summaries";

// What GET .../models lists; chat requests are answered whatever model they name.
const std::vector<std::string> offered_models = {
    "gpt-4o", "gpt-4o-mini", "gpt-4.1", "gpt-4.1-mini", "text-embedding-3-small", "whisper-1"};

// Filled once by `parse_options` and constant after that, so request threads read it without a
// lock.
struct options {
    int port = 0;
    int delay_ms = 0;
    bool fail_first_final = false;
    int piece_ms = 20;
    std::string key;  // empty: any key
    bool model_list = true;
    velloquin::testing::service_limits limits;
    // One limit above 0 is enough. With both at 0, `main` leaves the responder unwrapped.
    bool limited() const { return limits.requests_per_minute > 0 || limits.tokens_per_minute > 0; }
};

// Does not return: it ends the process. Help (status 0) goes to standard output, a wrong command
// line (status 2) to standard error.
void usage_and_exit(int status) {
    (status == 0 ? std::cout : std::cerr)
        << "usage: velloquin-fake-service [--port N] [--delay-ms N] [--piece-ms N] [--fail-first-final] [--key KEY]\n"
           "                              [--requests-per-minute N] [--tokens-per-minute N] [--minute-ms N]\n"
           "                              [--no-limit-headers] [--no-model-list]\n";
    std::exit(status);
}

// Reads the value after the option at `i` and moves `i` onto it, so that the caller's loop goes on
// with the next option. Ends the process if the value is absent or unacceptable.
int number_argument(int argc, char** argv, int& i) {
    if (i + 1 >= argc) usage_and_exit(2);
    char* end = nullptr;
    long value = std::strtol(argv[++i], &end, 10);
    // Text left after the digits, as in "12x", is refused, and so are negative values. The upper
    // bound of 65,535,000 keeps the cast to int lossless, and a number too large for long fails it
    // as well, because strtol then gives the largest long.
    if (*end != '\0' || value < 0 || value > 65535 * 1000L) usage_and_exit(2);
    return static_cast<int>(value);
}

// Options are handled from left to right: a repeated one overrides the earlier value, and --help
// ends the run when reached, so a wrong option before it still exits with 2.
options parse_options(int argc, char** argv) {
    options parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port") {
            parsed.port = number_argument(argc, argv, i);
        } else if (arg == "--delay-ms") {
            parsed.delay_ms = number_argument(argc, argv, i);
        } else if (arg == "--fail-first-final") {
            parsed.fail_first_final = true;
        } else if (arg == "--piece-ms") {
            parsed.piece_ms = number_argument(argc, argv, i);
        } else if (arg == "--key" && i + 1 < argc) {
            // The following argument is taken as it is, even if it looks like an option. A --key
            // in last place fails the condition above and falls through to the usage error.
            parsed.key = argv[++i];
        } else if (arg == "--requests-per-minute") {
            parsed.limits.requests_per_minute = number_argument(argc, argv, i);
        } else if (arg == "--tokens-per-minute") {
            parsed.limits.tokens_per_minute = number_argument(argc, argv, i);
        } else if (arg == "--no-limit-headers") {
            parsed.limits.send_headers = false;
        } else if (arg == "--no-model-list") {
            parsed.model_list = false;
        } else if (arg == "--minute-ms") {
            // A value of 0 becomes 1 ms, so the limiter is not given a window without length.
            parsed.limits.minute = std::chrono::milliseconds(std::max(number_argument(argc, argv, i), 1));
        } else if (arg == "--help" || arg == "-h") {
            usage_and_exit(0);
        } else {
            usage_and_exit(2);
        }
    }
    return parsed;
}

// The text between the lead's two line feeds and the closing "\n\nSummary:".
std::string_view prompt_input(std::string_view user_content) {
    // The lead ends at the first blank line, but the closing is searched from the back, so blank
    // lines inside the text survive: "Lead\n\nA\n\nB\n\nSummary:" gives "A\n\nB". The result is a
    // view into the caller's string, which must outlive it.
    auto start = user_content.find("\n\n");
    // Without a blank line there is no lead to cut off, and the whole message counts as the text.
    if (start == std::string_view::npos) return user_content;
    user_content.remove_prefix(start + 2);
    auto end = user_content.rfind("\n\nSummary:");
    // If the closing is not there, everything after the lead is returned.
    return end == std::string_view::npos ? user_content : user_content.substr(0, end);
}

// Joins up to `count` words with single spaces, so line breaks and runs of spaces in the text do
// not reach the answer. Fewer words are returned if the text runs out.
std::string first_words(std::string_view text, int count) {
    // Only the first 400 bytes are copied, which spares copying a long paper for a few words; a
    // word that crosses that mark comes out shortened.
    std::istringstream in{std::string(text.substr(0, 400))};
    std::string word, joined;
    for (int i = 0; i < count && in >> word; ++i) joined += (joined.empty() ? "" : " ") + word;
    // Covers both an empty text and one of white space alone, so the quotation in the answer is
    // not blank.
    return joined.empty() ? "(an empty text)" : joined;
}

// The wording is fixed except for the quoted six words, so the same input gives the same answer,
// and a reader can tell which chunk a summary belongs to.
std::string chunk_summary(std::string_view input) {
    return "The passage beginning \"" + first_words(input, 6) +
           "\" presents the central question of this part of the paper and the reasoning the "
           "authors use to approach it. They describe the experimental setup in some detail, "
           "including the materials, the sample sizes and the measurements taken, and they "
           "explain why each step was chosen over the obvious alternatives. The section then "
           "reports the main observations, notes where the data agree with earlier work and "
           "where they depart from it, and points out the limitations that the authors "
           "themselves acknowledge. It closes by connecting these findings to the broader aim "
           "of the study and by indicating which open questions the following sections take up.";
}

// Quotes eight words of the joined summaries. The blank lines between paragraphs are part of the
// answer, so a client's handling of several paragraphs can be seen.
std::string final_essay(std::string_view input) {
    const std::string opening = first_words(input, 8);
    return "This paper sets out to answer a focused research question and, in doing so, offers a "
           "careful account of both its methods and its findings. The collected summaries, which "
           "open with \"" +
           opening +
           "\", trace the argument from its motivation through the "
           "experimental work to the conclusions the researchers draw. Taken together they show a "
           "study that is modest in its claims but thorough in its execution, and that places its "
           "results within a clearly described body of earlier work.\n\n"
           "The methods form the core of the paper. The researchers describe their design step by "
           "step: how the participants or samples were selected, which conditions were compared, "
           "how the measurements were taken and how often they were repeated. They justify each "
           "choice against plausible alternatives and explain the controls they used to rule out "
           "the most obvious confounding factors. The statistical analysis is laid out with equal "
           "care, with the tests chosen in advance and the thresholds for significance stated "
           "before any result is reported. This transparency makes the work easy to follow and, "
           "in principle, to reproduce.\n\n"
           "The results largely support the authors' central hypothesis. The main effect appears "
           "consistently across the conditions studied, and its size is large enough to matter "
           "in practice rather than only in a statistical sense. Several secondary measures point "
           "in the same direction, while one or two do not, and the authors discuss these "
           "exceptions openly instead of setting them aside. They compare their figures with "
           "those of earlier studies and find broad agreement, with differences that can be "
           "traced to changes in method or in the population examined.\n\n"
           "Beyond the headline figures, the paper offers a useful look at how the effect "
           "develops. The researchers break their data down by condition and over time, and "
           "they show that the pattern holds in most subgroups while weakening in a few. They "
           "interpret this variation with restraint, offering two possible explanations and "
           "describing what evidence would separate them. Tables and figures are used well to "
           "make these comparisons visible, and the text guides the reader through them without "
           "overstating what they show. This part of the paper is where its practical value "
           "becomes clearest.\n\n"
           "In their discussion the researchers are careful about what the evidence can and "
           "cannot show. They acknowledge the limits of their sample, the short period over which "
           "the effects were observed and the possibility that some results depend on the "
           "particular setting of the study. They propose further experiments that would test the "
           "robustness of their conclusions, including larger and more varied samples, longer "
           "follow-up and independent replication by other groups.\n\n"
           "In conclusion, the paper makes a clear and well-supported contribution to its field. "
           "Its strength lies less in any single surprising finding than in the care with which "
           "the question is posed, the methods are chosen and the results are interpreted. The "
           "study offers a solid foundation for the further work its authors propose, and it "
           "shows how a carefully reported experiment can move a discussion forward while being "
           "honest about the questions that remain open.";
}

// `content` as a stream of events, a word (with the space before it) each.
fake_reply streamed_answer(const std::string& content, int prompt_tokens, int completion_tokens, int piece_ms) {
    // Each word after the first keeps the space before it, so the words joined again give
    // `content` exactly: "one two" becomes "one" and " two". The search starts at `at + 1` to pass
    // over that leading space, and `min` turns a failed search into the end of the text.
    std::vector<std::string> words;
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t end = std::min(content.find(' ', at + 1), content.size());
        words.push_back(content.substr(at, end - at));
        at = end;
    }
    // The event text is cut again at its blank lines, so that each event is one write with its own
    // pause. This relies on every event, the last one too, ending in "\n\n"; the 2 added below
    // keeps that ending with its event.
    std::vector<velloquin::testing::stream_piece> pieces;
    std::string events = velloquin::testing::answer_events(words, prompt_tokens, completion_tokens);
    for (std::size_t at = 0; at < events.size();) {
        const std::size_t end = events.find("\n\n", at) + 2;
        pieces.push_back({events.substr(at, end - at), std::chrono::milliseconds(piece_ms)});
        at = end;
    }
    fake_reply reply;
    // The default type is JSON, so an event stream has to name its own.
    reply.content_type = "text/event-stream";
    reply.stream = std::move(pieces);
    return reply;
}

// Builds the answer to one chat request: checks the body, tells a final request from a chunk, then
// packs the canned text whole or as a stream. Calls can overlap, so the only state they change is
// the atomic `final_failed`.
fake_reply answer(const recorded_request& request, const options& parsed, std::atomic<bool>& final_failed) {
    // The last argument turns exceptions off: a malformed body gives a discarded value, which the
    // check below answers with a 400.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    // The order of the tests matters: the list must be known to be non-empty before `back` is
    // used. A message without "content" yields null here, which is not a string and is refused
    // too.
    if (body.is_discarded() || !body.contains("messages") || !body["messages"].is_array() || body["messages"].empty() ||
        !body["messages"].back().value("content", nlohmann::json()).is_string())
        return error_reply(400, "We could not parse the JSON body of your request.", "invalid_request_error");
    // Only the last message is looked at; a system message before it affects neither the choice of
    // answer nor the token counts.
    const std::string user = body["messages"].back()["content"].get<std::string>();
    const bool is_final = std::string_view(user).substr(0, final_lead_start.size()) == final_lead_start;
    // `exchange` sets the flag and returns its old value in one step, so of several final requests
    // arriving together exactly one is refused. Chunk requests do not touch the flag, because the
    // tests before it fail first.
    if (is_final && parsed.fail_first_final && !final_failed.exchange(true)) {
        return error_reply(429, "You exceeded your current quota.", "insufficient_quota", "insufficient_quota");
    }
    const std::string content = is_final ? final_essay(prompt_input(user)) : chunk_summary(prompt_input(user));
    // A rough count of one token for four bytes, rounded down: a message of 800 bytes counts as
    // 200. It leaves out the system message.
    const int prompt_tokens = static_cast<int>(user.size() / 4);
    const int completion_tokens = static_cast<int>(content.size() / 4);
    // Only the JSON value true asks for a stream; the string "true" or the number 1 gets a whole
    // answer.
    const bool stream = body.contains("stream") && body["stream"] == true;
    fake_reply reply = stream ? streamed_answer(content, prompt_tokens, completion_tokens, parsed.piece_ms)
                              : completion_reply(content, prompt_tokens, completion_tokens);
    // For a stream this comes before the first piece's own pause: with --delay-ms 100 and
    // --piece-ms 20 the first event leaves after 120 ms at the earliest.
    reply.delay = std::chrono::milliseconds(parsed.delay_ms);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    const options parsed = parse_options(argc, argv);
    // Declared outside the try block, like the limiter and the output mutex. The service inside it
    // is destroyed first and joins its thread, so handlers do not outlive what they refer to.
    std::atomic<bool> final_failed{false};
    velloquin::testing::rate_limiter limiter(parsed.limits);
    // The steady clock keeps the printed times from jumping when the system time is changed.
    const auto started = std::chrono::steady_clock::now();
    std::mutex output_mutex;
    // Set before the service starts, so no request can be decided without it. The numbers arrive
    // from request threads, hence the lock that keeps each printed line whole.
    limiter.on_decision([&](int status, long long tokens) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::lock_guard lock(output_mutex);
        // `endl` flushes, so a script reading through a pipe sees the line at once.
        std::cout << "limited " << ms.count() << " " << status << " " << tokens << std::endl;
    });
    try {
        // The checks run in a fixed order: key, model list, chat, then a 404 for the rest. A wrong
        // key is therefore refused whatever the path is.
        velloquin::testing::fake_service::responder respond = [&](const recorded_request& request, std::size_t) {
            if (!parsed.key.empty()) {
                // The lookup can use lower case because the service stores header names that way.
                // The value must match exactly, "Bearer " and its one space included.
                const auto given = request.headers.find("authorization");
                if (given == request.headers.end() || given->second != "Bearer " + parsed.key) {
                    fake_reply refused =
                        error_reply(401, "Incorrect API key provided.", "invalid_request_error", "invalid_api_key");
                    refused.delay = std::chrono::milliseconds(parsed.delay_ms);
                    return refused;
                }
            }
            // With --no-model-list this test fails and the request falls to the 404 below, since a
            // GET is not a chat request.
            if (velloquin::testing::asks_for_models(request) && parsed.model_list) {
                fake_reply list = velloquin::testing::model_list_reply(offered_models);
                list.delay = std::chrono::milliseconds(parsed.delay_ms);
                return list;
            }
            if (!velloquin::testing::asks_for_chat(request))
                return error_reply(404, "Unknown request URL: " + request.method + " " + request.path,
                                   "invalid_request_error", "unknown_url");
            return answer(request, parsed, final_failed);
        };
        // The limiter wraps the whole responder, key check included, and must do so before the
        // responder is moved into the service.
        if (parsed.limited()) respond = limiter.limit(std::move(respond));
        // Records are off because this program may run for long, and keeping every request body
        // would make its memory grow without end. A port that cannot be bound throws here and ends
        // in the catch below.
        velloquin::testing::fake_service service(std::move(respond), parsed.port, /*keep_records=*/false);
        // Printed once the server is running, so a script can wait for this line and read from it
        // the port chosen for --port 0.
        std::cout << "listening on " << service.base_url() << std::endl;
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        // The predicate is always false, so the main thread sleeps, spurious wake-ups included,
        // until the process is ended from outside. The service answers on its own threads
        // meanwhile.
        never.wait(lock, [] { return false; });
    } catch (const std::exception& error) {
        // A failed start exits with 1, which tells it apart from the 2 of a wrong command line.
        std::cerr << "velloquin-fake-service: " << error.what() << "\n";
        return 1;
    }
}
