// The service's model list: read, narrowed to what is worth offering, and
// asked for when a chat request names a model that does not exist.

#include "service/model_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "service/chat_answer.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"

namespace velloquin::testing {
namespace {

// Checks how a model list is parsed, ordered and described, then runs a chat_client against a
// fake_service with scripted replies. answering() sends listings and chat requests down separate
// paths, while the service records the requests and the recorder the waits and retries. The table
// at the end follows one sequence: a chat request fails, the client may ask for the list, and the
// error either ends with an offer or stays the plain failure line.
const fake_reply model_not_found =
    error_reply(404, "The model `gpt-3.5-turbo` does not exist or you do not have access to it.",
                "invalid_request_error", "model_not_found");
const fake_reply overloaded = error_reply(503, "The engine is currently overloaded.", "server_error");

// Builds a reply whose body need not be JSON, for the row where a gateway page comes back with
// status 200 in place of the list.
fake_reply raw_reply(int status, const std::string& body) {
    fake_reply reply;
    reply.status = status;
    reply.body = body;
    reply.content_type = "text/html";
    return reply;
}

// What the service answers: `chat` to chat requests, `models` (reply i to
// listing i, the last one repeating) to GET .../models.
fake_service::responder answering(fake_reply chat, std::vector<fake_reply> models) {
    // The counter is shared by pointer because a responder may be copied: copies then go on
    // counting together, and the lambda needs no mutable.
    auto listings = std::make_shared<std::size_t>(0);
    return [chat, models, listings](const recorded_request& request, std::size_t) {
        if (!asks_for_models(request)) return chat;
        // Clamps to the last reply: two replies are used as 0, 1, 1 and so on. The vector must not
        // be empty, since size() - 1 would wrap around.
        return models[std::min((*listings)++, models.size() - 1)];
    };
}

// Picks the operation label from max_tokens, so 1200 marks the essay request; a test that wants
// the "final essay" label has to set exactly that value.
std::string error_of(chat_client& client, const chat_request& request, recorder& record) {
    try {
        client.complete(request, request.max_tokens == 1200 ? "final essay" : "chunk 1 of 3", record.observer());
    } catch (const run_error& error) {
        return error.what();
    }
    // ADD_FAILURE and not FAIL, because FAIL returns without a value and would not compile in a
    // function that returns a string.
    ADD_FAILURE() << "no error";
    return {};
}

TEST(model_list, parse_reads_the_ids_of_the_service_list) {
    EXPECT_EQ(parse_model_list(model_list_reply({"gpt-4o", "whisper-1"}).body, {}),
              (std::vector<std::string>{"gpt-4o", "whisper-1"}));
    // Entries without an id, or that are not objects, are skipped and do not spoil the rest of the
    // list.
    EXPECT_EQ(parse_model_list(R"({"data":[{"id":"local"},{"object":"model"},7]})", {}),
              (std::vector<std::string>{"local"}));
    // None of these bodies is an object with an array under "data", and that must be an error and
    // not an empty list.
    for (const char* body : {"", "<html>", "[]", R"({"object":"list"})", R"({"data":{}})"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(parse_model_list(body, {}), answer_error);
    }
}

// Trailing slashes of the base are dropped, however many, so that "/v1//" does not lead to
// "/v1///models".
TEST(model_list, url_follows_base_url) {
    EXPECT_EQ(models_url("https://api.openai.com/v1"), "https://api.openai.com/v1/models");
    EXPECT_EQ(models_url("http://127.0.0.1:8080/v1//"), "http://127.0.0.1:8080/v1/models");
}

// Of 17 ids one is a duplicate, and 12 of the remaining 16 are expected. Four undated chat models
// come first, then two dated snapshots, then six others, with names sorted inside each group. The
// cut therefore falls on the end of the last group: omni-moderation-latest,
// text-embedding-3-small, tts-1 and whisper-1 are left out.
TEST(model_list, offers_chat_models_first_undated_before_snapshots_at_most_twelve) {
    const std::vector<std::string> ids = {"text-embedding-3-small",
                                          "whisper-1",
                                          "gpt-4o-2024-08-06",
                                          "tts-1",
                                          "gpt-5-mini",
                                          "dall-e-3",
                                          "gpt-4o-mini",
                                          "omni-moderation-latest",
                                          "gpt-3.5-turbo-instruct",
                                          "gpt-4-0613",
                                          "o3",
                                          "gpt-4o-mini",
                                          "gpt-image-1",
                                          "gpt-4o-realtime-preview",
                                          "gpt-4o-transcribe",
                                          "babbage-002",
                                          "llama3.1:8b"};
    EXPECT_EQ(models_to_offer(ids),
              (std::vector<std::string>{"gpt-4o-mini", "gpt-5-mini", "llama3.1:8b", "o3", "gpt-4-0613",
                                        "gpt-4o-2024-08-06", "babbage-002", "dall-e-3", "gpt-3.5-turbo-instruct",
                                        "gpt-4o-realtime-preview", "gpt-4o-transcribe", "gpt-image-1"}));
    EXPECT_EQ(describe_offer({"b", "a", "a"}), "a, b");
    // 38 is the length of the first three names with their separators: 13 + 12 + 13.
    EXPECT_EQ(describe_offer(ids).substr(0, 38), "gpt-4o-mini, gpt-5-mini, llama3.1:8b, ");
    // The ellipsis takes three bytes in UTF-8, so with the comma and blank the tail is five bytes
    // long. It shows that the list was shortened.
    EXPECT_EQ(describe_offer(ids).substr(describe_offer(ids).size() - 5), ", \xE2\x80\xA6");
    // Ids come from the service and end up in a message, so ESC, which starts terminal sequences,
    // and U+202E, which reverses the reading direction, must appear as visible escapes.
    EXPECT_EQ(describe_offer({"evil\x1b[2Jname", "rlo\xE2\x80\xAE"}), "evil\\x1b[2Jname, rlo\\u202e");
    EXPECT_EQ(describe_offer({}), "");
}

// The first listing is answered with 503 and the second with the list, so one call makes two
// requests with one wait of 500 between them. Both requests must carry the client's headers, the
// retry included.
TEST(model_list, is_asked_with_the_credentials_and_retries_of_the_client) {
    fake_service service(answering(completion_reply("unused"), {overloaded, model_list_reply({"gpt-4o"})}));
    recorder record;
    chat_client client(settings_for(service.base_url(), "org-7"), record.hooks());
    EXPECT_EQ(list_models(client.exchange(), record.observer()), (std::vector<std::string>{"gpt-4o"}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const recorded_request& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/v1/models");
        EXPECT_EQ(request.body, "");
        // A GET without a body must not announce a content type.
        EXPECT_EQ(request.headers.count("content-type"), 0u);
        EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + test_api_key);
        EXPECT_EQ(request.headers.at("openai-organization"), "org-7");
    }
    EXPECT_EQ(record.waits(), (std::vector<long>{500}));
    ASSERT_EQ(record.retries().size(), 1u);
    EXPECT_EQ(record.retries()[0].operation, "model list");
    EXPECT_EQ(client.totals().requests, 0) << "a listing is no chat request";
}

// A chat request that fails, the listings that follow, and how its error ends.
struct missing_model_case {
    std::string name;
    fake_reply chat;
    std::vector<fake_reply> listings;  // reply i answers listing i; the last one repeats
    bool final_request = false;        // the essay request (final_model) rather than a chunk
    bool same_models = false;          // chunk_model and final_model name the same model
    // Counts attempts, retries included: a list that keeps answering 503 is asked for 3 times.
    std::size_t listings_sent = 1;
    std::optional<std::string> ending;  // nothing: the line as it is without a list
};

void PrintTo(const missing_model_case& c, std::ostream* out) { *out << c.name; }

class missing_model : public ::testing::TestWithParam<missing_model_case> {};

TEST_P(missing_model, ends_with_what_the_service_offers_or_stays_as_it_was) {
    const missing_model_case& c = GetParam();
    fake_service service(answering(c.chat, c.listings));
    recorder record;
    service_settings settings = settings_for(service.base_url());
    // With one name under both keys, changing only one of them would leave the other broken, so
    // the advice has to mention both.
    if (c.same_models) settings.final_model = settings.chunk_model;
    chat_client client(settings, record.hooks());
    chat_request request = small_request(c.final_request ? settings.final_model : settings.chunk_model);
    // Must agree with the value error_of() tests for, or the label in the error would be the
    // chunk's.
    if (c.final_request) request.max_tokens = 1200;

    const std::string error = error_of(client, request, record);

    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "POST");
    // The one is the chat request itself, which is not repeated: a list that keeps failing makes 4
    // requests, an unknown URL just 1.
    EXPECT_EQ(requests.size(), 1 + c.listings_sent);
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_TRUE(asks_for_models(requests[i]));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find(test_api_key), std::string::npos) << error;
    if (!c.ending) {
        // The expected line is built with attempt 1, because the listing's own retries must not
        // show up in the chat request's error.
        const failure_context context{c.final_request ? "final essay" : "chunk 1 of 3", request.model,
                                      service.base_url() + "/chat/completions", 1};
        EXPECT_EQ(error, http_failure_line(context, settings, c.chat.status, c.chat.body));
        return;
    }
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(error.rfind((c.final_request ? "final essay" : "chunk 1 of 3") + std::string(": HTTP ") +
                              std::to_string(c.chat.status) + ": model \"" + request.model +
                              "\" is not available to this account: ",
                          0),
              0u)
        << error;
    // Guards the subtraction below, which would wrap around for a shorter error and make substr
    // throw.
    ASSERT_GE(error.size(), c.ending->size()) << error;
    EXPECT_EQ(error.substr(error.size() - c.ending->size()), *c.ending) << error;
}

const std::string in_config = std::string(" in \"") + test_config_path + "\"";
// Deliberately out of order: the offer is expected sorted, with the embedding model last though
// still named, as the list is short.
const fake_reply offered = model_list_reply({"gpt-5-mini", "text-embedding-3-small", "gpt-4o-mini"});

// Without an ending, the failure line must stay untouched. That covers a list that fails, is
// refused, is not JSON or is empty, and a 404 about the URL, which must not lead to a listing at
// all. The local server row has no model_not_found code, so there the message alone has to show
// that a model is missing.
INSTANTIATE_TEST_SUITE_P(
    table, missing_model,
    ::testing::Values(
        missing_model_case{"chunk_model_missing",
                           model_not_found,
                           {offered},
                           false,
                           false,
                           1,
                           "does not exist or you do not have access to it. (code model_not_found); the service "
                           "offers: gpt-4o-mini, gpt-5-mini, text-embedding-3-small; set chunk_model = <one of "
                           "them>" +
                               in_config},
        missing_model_case{"final_model_missing",
                           model_not_found,
                           {offered},
                           true,
                           false,
                           1,
                           "; set final_model = <one of them>" + in_config},
        missing_model_case{"both_keys_name_the_missing_model",
                           model_not_found,
                           {offered},
                           true,
                           true,
                           1,
                           "; set chunk_model = <one of them> and final_model = <one of them>" + in_config},
        missing_model_case{"local_server_says_not_found_without_a_code",
                           error_reply(404, "model \"llama9\" not found, try pulling it first", "api_error"),
                           {model_list_reply({"qwen2.5:7b", "llama3.1:8b"})},
                           false,
                           false,
                           1,
                           "try pulling it first; the service offers: llama3.1:8b, qwen2.5:7b; set chunk_model = "
                           "<one of them>" +
                               in_config},
        missing_model_case{"list_keeps_failing", model_not_found, {overloaded}, false, false, 3, std::nullopt},
        missing_model_case{
            "list_refused",
            model_not_found,
            {error_reply(401, "Incorrect API key provided.", "invalid_request_error", "invalid_api_key")},
            false,
            false,
            1,
            std::nullopt},
        missing_model_case{
            "list_not_json", model_not_found, {raw_reply(200, "<html>gateway</html>")}, false, false, 1, std::nullopt},
        missing_model_case{"list_empty", model_not_found, {model_list_reply({})}, false, false, 1, std::nullopt},
        missing_model_case{
            "unknown_url_asks_for_no_list",
            error_reply(404, "Unknown request URL: POST /v1/chat/completions.", "invalid_request_error", "unknown_url"),
            {offered},
            false,
            false,
            0,
            std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloquin::testing
