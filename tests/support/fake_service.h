#pragma once
// A fake chat-completion service on 127.0.0.1 (ephemeral port) for tests. It
// records every request and answers through a responder the test supplies.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velloquin::testing {

struct recorded_request {
    std::string method;
    std::string path;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
};

// One write of a streamed body: these bytes, after this pause.
struct stream_piece {
    std::string bytes;
    std::chrono::milliseconds delay{0};
};

struct fake_reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};    // wait before answering (cut short when the service stops)
    bool drop_connection = false;          // send the status line and headers, then close
                                           // the connection in the middle of the body
    std::chrono::milliseconds trickle{0};  // above 0: the body goes out one byte at a time,
                                           // with this pause before each byte
    // When not empty, the body goes out in these pieces (chunked) instead of
    // `body`; with drop_connection the connection closes after the last one
    // without ending the body. `piece_sent` hears of each piece once written.
    std::vector<stream_piece> stream;
    std::function<void(std::size_t index)> piece_sent;
};

// A successful answer whose choices[0].message.content is `content`, shaped
// like the service's own (id, object, created, model, choices, usage).
fake_reply completion_reply(const std::string& content, int prompt_tokens = 10, int completion_tokens = 5);

// The service's error body {"error": {"message", "type", "param", "code"}};
// an empty `code` or `param` is sent as null.
fake_reply error_reply(int status, const std::string& message, const std::string& type, const std::string& code = "",
                       const std::string& param = "");

// The service's list of models, {"object": "list", "data": [{"id",
// "object": "model", "created", "owned_by"}, ...]}, in the order given.
fake_reply model_list_reply(const std::vector<std::string>& ids);

// Whether `request` asks for the model list (GET .../models).
bool asks_for_models(const recorded_request& request);

// Whether `request` is a chat request (POST .../chat/completions).
bool asks_for_chat(const recorded_request& request);

class fake_service {
public:
    using responder = std::function<fake_reply(const recorded_request& request, std::size_t index)>;

    // `port` 0 picks a free port. Without `keep_records` requests are passed
    // to the responder but not kept (for long-running use).
    explicit fake_service(responder respond, int port = 0, bool keep_records = true);
    ~fake_service();
    fake_service(const fake_service&) = delete;
    fake_service& operator=(const fake_service&) = delete;

    // "http://127.0.0.1:<port>/v1"
    std::string base_url() const;
    int port() const;
    std::vector<recorded_request> requests() const;
    std::size_t request_count() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace velloquin::testing
