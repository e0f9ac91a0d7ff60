// The language, style and prompts folder settings as the service sees them:
// whole request bodies byte for byte, and the faults of a prompts folder.

#include "summarize/prompt_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "config/service_settings.h"
#include "summarize/summarization_requests.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"
#include "support/test_paths.h"

namespace velloquin::testing {
namespace {

// The built-in texts are written out here and not taken from built_in_prompts(), so a change of
// wording in the program shows up as a failing test.
const std::string system_text = "You are a helpful assistant that summarizes text.";
const std::string chunk_lead =
    "Please summarize the following text from a research paper in the form of an essay.  If applicable, "
    "please be sure to discuss any methods in detail if it is a research paper reporting an experiment:";
// Ends in a colon without a line break because the language sentence, when there is one, is
// expected directly after it, before the blank line and the text.
const std::string essay_lead =
    "Take the following concatenation of summaries and regenerate it such that the final form is a well "
    "written, cohesive academic essay on the research paper with organized paragraphs. Make your summary "
    "approximately 500 words, discussing any methods, results, conclusions by the researchers, etc.:";
const std::string sections_lead =
    "Take the following concatenation of summaries of a research paper and regenerate it as a structured "
    "summary in Markdown with exactly four sections, in this order, each under its own second-level heading: "
    "\"## Problem\" (the question the researchers address and why it matters), \"## Method\" (how they went "
    "about it, discussing any methods in detail), \"## Results\" (what they found, with the numbers the "
    "summaries give) and \"## Limitations\" (what the work does not show, as the researchers state it or as "
    "follows from the summaries). Make it approximately 500 words in all and write nothing before the first "
    "heading or after the last section:";
const std::string key_points_lead =
    "Take the following concatenation of summaries of a research paper and regenerate it as 5 to 8 Markdown "
    "bullet points, each starting with \"- \", that state the paper's findings. Give each finding in one or "
    "two sentences with the numbers the summaries give for it (sample sizes, measurements, effect sizes, "
    "percentages, p-values), exactly as they are given there. Write nothing before the first bullet point or "
    "after the last:";

// The chunk holds the placeholder itself: it must reach the service as text.
const std::string chunk_input = "A chunk that mentions {text} once.";
// Stands for the joined summaries that the final request carries.
const std::string final_input = "First summary. Second summary.";

std::string json_string(const std::string& text) { return nlohmann::json(text).dump(); }

// A request body as the service receives it.
std::string body(const std::string& model, const std::string& system, const std::string& user, int max_tokens) {
    // Put together by hand because the order of the keys is part of the check: a plain
    // nlohmann::json object would sort them and write max_tokens before messages and model.
    return R"({"model":")" + model + R"(","messages":[{"role":"system","content":)" + json_string(system) +
           R"(},{"role":"user","content":)" + json_string(user) + R"(}],"max_tokens":)" + std::to_string(max_tokens) +
           R"(,"n":1,"temperature":0.7})";
}

using prompt_files = std::map<std::string, std::string>;  // file name -> content

// One row of the table: the settings and prompt files that go in, and the texts that must come out
// in the two requests.
struct prompt_case {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    std::string language;
    essay_style style;
    // An empty map is a different case from none: the folder is then created and set but holds no
    // file, and the built-in texts are still expected.
    std::optional<prompt_files> folder;  // none: no prompts folder
    std::string system;                  // the expected texts
    std::string chunk_user;
    std::string final_user;
    bool notice = false;  // a final.txt makes style or language moot
};

// GoogleTest finds this overload by argument type and prints the name of a failing case instead of
// its raw bytes.
void PrintTo(const prompt_case& c, std::ostream* out) { *out << c.name; }

class prompt_table : public ::testing::TestWithParam<prompt_case> {};

// Loads the prompts as a run would, sends one chunk request and one final request to a fake
// service, and compares both recorded bodies with body(). Comparing what arrived, and not the
// prompt set itself, covers the filling in of the text and the JSON encoding as well.
TEST_P(prompt_table, requests_reach_the_service_byte_for_byte) {
    const prompt_case& c = GetParam();
    scratch_folder folder("prompt-table");
    essay_settings settings;
    settings.language = c.language;
    settings.style = c.style;
    // Without a folder in the case, prompts_folder keeps its default value.
    if (c.folder) {
        settings.prompts_folder = folder.file("prompts");
        std::filesystem::create_directory(settings.prompts_folder);
        for (const auto& [name, content] : *c.folder) write_whole_file(folder.file("prompts/" + name), content);
    }
    const prompt_set prompts = load_prompt_set(settings);

    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("fine"); });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    summarize_chunk(client, chunk_input, record.observer<run_observer>(), "chunk 1 of 1", nullptr, prompts);
    summarize_final(client, final_input, record.observer<run_observer>(), nullptr, prompts);

    const auto requests = service.requests();
    // Must hold before the two bodies are indexed. The chunk request was sent first, so it is
    // requests[0].
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, body("gpt-3.5-turbo", c.system, c.chunk_user, 200));
    EXPECT_EQ(requests[1].body, body("gpt-4", c.system, c.final_user, 1200));
    // Only the presence of a notice is compared; its wording is printed when the check fails.
    EXPECT_EQ(!prompts.notice.empty(), c.notice) << prompts.notice;
}

// The built-in chunk text is expected in every row without a chunk.txt, since neither style nor
// language changes the chunk requests.
const std::string builtin_chunk = chunk_lead + "\n\n" + chunk_input + "\n\nSummary:";
const std::string builtin_essay = essay_lead + "\n\n" + final_input + "\n\nSummary:";

// Each prompt file replaces only its own text: an own system.txt leaves style and language in
// force, while an own final.txt overrides both and sets the notice if either was set. One line
// break at the end of a file is dropped, so "{text}\n\n" leaves a single "\n" after the text. The
// row with the chunk file "{text}" expects chunk_input unchanged, with the {text} inside it left
// alone. An empty system.txt counts as given and sends an empty system message.
INSTANTIATE_TEST_SUITE_P(
    language_style_folder, prompt_table,
    ::testing::Values(
        prompt_case{"nothing_set", "", essay_style::essay, std::nullopt, system_text, builtin_chunk, builtin_essay},
        prompt_case{"german_essay", "German", essay_style::essay, std::nullopt, system_text, builtin_chunk,
                    essay_lead + " Write the essay in German.\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"sections", "", essay_style::sections, std::nullopt, system_text, builtin_chunk,
                    sections_lead + "\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"german_sections", "German", essay_style::sections, std::nullopt, system_text, builtin_chunk,
                    sections_lead + " Write the essay in German.\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"key_points", "", essay_style::key_points, std::nullopt, system_text, builtin_chunk,
                    key_points_lead + "\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"portuguese_key_points", "Portugu\xC3\xAAs", essay_style::key_points, std::nullopt, system_text,
                    builtin_chunk,
                    key_points_lead + " Write the essay in Portugu\xC3\xAAs.\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"empty_folder_is_built_in", "", essay_style::essay, prompt_files{}, system_text, builtin_chunk,
                    builtin_essay},
        prompt_case{"own_system_keeps_style_and_language", "German", essay_style::key_points,
                    prompt_files{{"system.txt", "You summarize physics papers.\n"}}, "You summarize physics papers.",
                    builtin_chunk, key_points_lead + " Write the essay in German.\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"own_chunk_only", "", essay_style::sections,
                    prompt_files{{"chunk.txt", "Summarize in 50 words:\n{text}\n\n"}}, system_text,
                    "Summarize in 50 words:\n" + chunk_input + "\n",
                    sections_lead + "\n\n" + final_input + "\n\nSummary:"},
        prompt_case{"own_final_wins_over_style_and_language", "German", essay_style::sections,
                    prompt_files{{"chunk.txt", "{text}"},
                                 {"final.txt", "Notes \"quoted\":\r\n{text}\r\nWrite the review.\r\n"}},
                    system_text, chunk_input, "Notes \"quoted\":\r\n" + final_input + "\r\nWrite the review.", true},
        prompt_case{"own_final_with_nothing_else_set", "", essay_style::essay,
                    prompt_files{{"system.txt", ""}, {"final.txt", "{text}\n\nAs an essay, please."}}, "",
                    builtin_chunk, final_input + "\n\nAs an essay, please.", false}),
    [](const auto& info) { return info.param.name; });

// Building a request with the loaded default set must give the same body as leaving the prompts
// argument out. Nothing is sent, so the address in the settings is never contacted. The empty text
// and the one that ends in a line break cover input that the request might otherwise trim or treat
// apart.
TEST(prompt_set, nothing_set_is_the_built_in_set_of_every_request) {
    const prompt_set loaded = load_prompt_set({});
    const prompt_set built_in = built_in_prompts();
    const service_settings settings = settings_for("http://127.0.0.1:1/v1");
    for (const std::string& text : {std::string(), std::string("Some text.\n")}) {
        EXPECT_EQ(chat_request_body(chunk_request(settings, text, loaded)),
                  chat_request_body(chunk_request(settings, text)));
        EXPECT_EQ(chat_request_body(final_request(settings, text, loaded)),
                  chat_request_body(final_request(settings, text)));
    }
    EXPECT_EQ(loaded.system, built_in.system);
    EXPECT_EQ(loaded.notice, "");
    // written() gives the prompt back in the form of a prompt file, with {text} between its two
    // parts.
    EXPECT_EQ(loaded.chunk.written(), chunk_lead + "\n\n{text}\n\nSummary:");
    EXPECT_EQ(loaded.final.written(), essay_lead + "\n\n{text}\n\nSummary:");
}

// At most one break goes, and "\r\n" counts as one: "a\n\n" becomes "a\n". A "\r" alone is no line
// break and stays.
TEST(prompt_set, one_final_line_break_is_dropped) {
    struct line_break_case {
        std::string text, meant;
    };
    for (const auto& c : std::vector<line_break_case>{
             {"a\n", "a"}, {"a\r\n", "a"}, {"a\n\n", "a\n"}, {"a\r", "a\r"}, {"\n", ""}, {"a", "a"}, {"", ""}}) {
        // The failure message shows the input as JSON, where \r and \n are visible.
        EXPECT_EQ(without_final_line_break(c.text), c.meant) << json_string(c.text);
    }
}

// A prompts folder that must be refused, with the full error message it must give.
struct fault_case {
    std::string name;
    prompt_files files;   // in the prompts folder
    std::string message;  // "@" stands for the folder
};

void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class prompt_faults : public ::testing::TestWithParam<fault_case> {};

// The message is compared as a whole, so the path, the count and the byte offset in it are all
// checked.
TEST_P(prompt_faults, name_the_file) {
    const fault_case& c = GetParam();
    scratch_folder folder("prompt-faults");
    const std::string prompts = folder.file("prompts");
    std::filesystem::create_directory(prompts);
    for (const auto& [name, content] : c.files) write_whole_file(prompts + "/" + name, content);
    std::string message = c.message;
    // Replaces the first "@" only, and each message must hold one: without it find returns npos
    // and replace throws std::out_of_range.
    message.replace(message.find('@'), 1, prompts);
    essay_settings settings;
    settings.prompts_folder = prompts;
    // The call sits in a lambda because the matcher has to make it itself to catch the exception.
    EXPECT_THAT([&settings] { load_prompt_set(settings); }, ::testing::ThrowsMessage<config_error>(message));
}

// Six bytes of {text} and 65531 of filler make 65537, one more than 64 KB. The single {text} keeps
// the size as the only fault when this is used as final.txt.
const std::string over_64_kb = "{text}" + std::string(64 * 1024 - 5, 'x');

// An empty final.txt is an error and does not fall back to the built-in text, unlike an empty
// system.txt, which is accepted. The placeholder is case-sensitive, so {TEXT} does not count.
// Offsets start at 0: in the Latin-1 case the first bad byte follows the "R", at 1, and in "Caf"
// plus 0xC3 the unfinished two-byte character starts at 3.
INSTANTIATE_TEST_SUITE_P(
    faults, prompt_faults,
    ::testing::Values(
        fault_case{"chunk_without_text",
                   {{"chunk.txt", "Summarize this.\n"}},
                   "prompt file \"@/chunk.txt\" has no {text}; it must hold {text} exactly once, where the text goes"},
        fault_case{"empty_final",
                   {{"final.txt", ""}},
                   "prompt file \"@/final.txt\" has no {text}; it must hold {text} exactly once, where the text goes"},
        fault_case{"placeholder_in_other_case",
                   {{"final.txt", "Write about {TEXT}"}},
                   "prompt file \"@/final.txt\" has no {text}; it must hold {text} exactly once, where the text goes"},
        fault_case{"final_with_text_twice",
                   {{"chunk.txt", "{text}"}, {"final.txt", "{text} and {text}"}},
                   "prompt file \"@/final.txt\" holds {text} 2 times; it must hold it exactly once"},
        fault_case{"chunk_with_text_three_times",
                   {{"chunk.txt", "{text}{text}{text}"}},
                   "prompt file \"@/chunk.txt\" holds {text} 3 times; it must hold it exactly once"},
        fault_case{"final_over_64_kb", {{"final.txt", over_64_kb}}, "prompt file \"@/final.txt\" is larger than 64 KB"},
        fault_case{
            "system_over_64_kb", {{"system.txt", over_64_kb}}, "prompt file \"@/system.txt\" is larger than 64 KB"},
        fault_case{"latin1_chunk",
                   {{"chunk.txt", "R\xE9sum\xE9: {text}"}},
                   "prompt file \"@/chunk.txt\" is not valid UTF-8 (at byte offset 1)"},
        fault_case{"system_cut_in_a_character",
                   {{"system.txt", "Caf\xC3"}},
                   "prompt file \"@/system.txt\" is not valid UTF-8 (at byte offset 3)"}),
    [](const auto& info) { return info.param.name; });

TEST(prompt_faults, name_the_folder_or_the_unreadable_file) {
    scratch_folder folder("prompt-folder-faults");
    write_whole_file(folder.file("a-file"), "not a folder");
    // Creates chunk.txt itself as a directory, along with its parent.
    std::filesystem::create_directories(folder.file("with-dir/chunk.txt"));
    struct folder_case {
        std::string folder, message;
    };
    const std::vector<folder_case> cases = {
        {folder.file("none"), "prompts folder \"" + folder.file("none") + "\" does not exist"},
        {folder.file("a-file"), "prompts folder \"" + folder.file("a-file") + "\" is not a folder"},
        {folder.file("with-dir"),
         "prompt file \"" + folder.file("with-dir/chunk.txt") + "\" is a directory, not a regular file"},
    };
    for (const folder_case& c : cases) {
        essay_settings settings;
        settings.prompts_folder = c.folder;
        EXPECT_THAT([&settings] { load_prompt_set(settings); }, ::testing::ThrowsMessage<config_error>(c.message));
    }
}

// A prompt file that is not a regular file is refused before a byte is
// read: a FIFO without a writer would otherwise hold the program for good.
TEST(prompt_faults, only_a_regular_file_is_read) {
    scratch_folder folder("prompt-special-files");
    struct special_case {
        std::string folder, file, kind;
    };
    // Each case has a folder of its own, so a load meets just one special file and the message can
    // name no other.
    const std::vector<special_case> cases = {
        {"fifo", "chunk.txt", "a named pipe (FIFO)"},
        {"device", "final.txt", "a character device"},
        {"socket", "system.txt", "a socket"},
    };
    for (const special_case& c : cases) std::filesystem::create_directory(folder.file(c.folder));
    ASSERT_EQ(::mkfifo(folder.file("fifo/chunk.txt").c_str(), 0600), 0);
    // A link needs no special rights, unlike making a device node. The expected message speaks of
    // a character device, so the check has to look at the link's target. Reading /dev/zero would
    // never reach an end of file.
    std::filesystem::create_symlink("/dev/zero", folder.file("device/final.txt"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = folder.file("socket/system.txt");
    // Socket paths have a small fixed limit. The strict comparison leaves room for the closing
    // zero byte, which copy does not write; it comes from the zeroed address.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // It is bind that creates the socket file; socket() alone leaves nothing in the folder.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const special_case& c : cases) {
        SCOPED_TRACE(c.folder);
        essay_settings settings;
        settings.prompts_folder = folder.file(c.folder);
        // Loads on a second thread so that a blocked read can be noticed after ten seconds. The
        // settings are copied into the lambda and do not depend on the loop's variable.
        auto loaded = std::async(std::launch::async, [settings] { load_prompt_set(settings); });
        if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the reader go before failing: a writer that opens and closes at once.
            ::close(::open(folder.file("fifo/chunk.txt").c_str(), O_WRONLY | O_NONBLOCK));
            // FAIL returns from the test, and the destructor of a future from std::async waits for
            // its thread. A reader still blocked on the FIFO would hang the test right here, which
            // is why the writer is opened first; O_NONBLOCK keeps that open from blocking in turn.
            FAIL() << "reading the prompts folder did not end";
        }
        // Stays empty if loading succeeds, and then the comparison below fails.
        std::string error;
        try {
            // get() rethrows on this thread what the loader threw on the other.
            loaded.get();
        } catch (const config_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error,
                  "prompt file \"" + folder.file(c.folder + "/" + c.file) + "\" is " + c.kind + ", not a regular file");
    }
    ::close(listening);
}

// The limit is inclusive, and this is the counterpart of over_64_kb, one byte shorter.
TEST(prompt_faults, a_file_of_exactly_64_kb_is_taken) {
    scratch_folder folder("prompt-64-kb");
    // Six bytes of {text} and 65530 of filler make exactly 65536. The text ends in "x", so no line
    // break is dropped and written() must return it whole.
    const std::string text = "{text}" + std::string(64 * 1024 - 6, 'x');
    write_whole_file(folder.file("final.txt"), text);
    essay_settings settings;
    settings.prompts_folder = folder.path().string();
    EXPECT_EQ(load_prompt_set(settings).final.written(), text);
}

}  // namespace
}  // namespace velloquin::testing
