/*
 * Runs an HTTP server on its own thread and turns each request into a plain record, which the
 * test's responder answers with a reply description. That description then picks one of four ways
 * to send the body: timed pieces, byte by byte, cut off halfway, or whole. Pauses go through one
 * stoppable wait, so that the destructor can end replies still in progress before it joins the
 * thread. Request handlers run at the same time on pool threads and share the count, the records
 * and the stop flag under one mutex. The helper functions build the JSON bodies and recognise the
 * two kinds of request.
 */
#include "support/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace velloquin::testing {

namespace {

// Header names are case-insensitive in HTTP; one spelling lets a responder look them up directly
// in the map.
std::string lower_case(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

nlohmann::json string_or_null(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// Copies what the responder needs out of the library's request. If a header name comes more than
// once, the value met last replaces the earlier ones.
recorded_request record(const httplib::Request& request) {
    recorded_request recorded{request.method, request.path, request.body, {}};
    for (const auto& [name, value] : request.headers) recorded.headers[lower_case(name)] = value;
    return recorded;
}

}  // namespace

fake_reply completion_reply(const std::string& content, int prompt_tokens, int completion_tokens) {
    // The ordered JSON type keeps the keys in the order written here. The extra braces around the
    // choice make "choices" a list with one object in it.
    nlohmann::ordered_json body = {
        {"id", "chatcmpl-fake0001"},
        {"object", "chat.completion"},
        {"created", static_cast<long long>(std::time(nullptr))},
        {"model", "gpt-3.5-turbo-0125"},
        {"choices",
         {{{"index", 0},
           {"message", {{"role", "assistant"}, {"content", content}, {"refusal", nullptr}}},
           {"logprobs", nullptr},
           {"finish_reason", "stop"}}}},
        {"usage",
         {{"prompt_tokens", prompt_tokens},
          {"completion_tokens", completion_tokens},
          {"total_tokens", prompt_tokens + completion_tokens}}},
        {"system_fingerprint", nullptr},
    };
    fake_reply reply;
    reply.body = body.dump();
    return reply;
}

fake_reply error_reply(int status, const std::string& message, const std::string& type, const std::string& code,
                       const std::string& param) {
    // The arguments take code before param, while the body writes param before code.
    nlohmann::ordered_json body = {
        {"error",
         {{"message", message}, {"type", type}, {"param", string_or_null(param)}, {"code", string_or_null(code)}}}};
    fake_reply reply;
    reply.status = status;
    reply.body = body.dump(2);
    return reply;
}

fake_reply model_list_reply(const std::vector<std::string>& ids) {
    // Started explicitly as an array, so that an empty `ids` gives "data": [] and not null.
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const std::string& id : ids) {
        data.push_back({{"id", id}, {"object", "model"}, {"created", 1715367049}, {"owned_by", "system"}});
    }
    fake_reply reply;
    reply.body = nlohmann::ordered_json{{"object", "list"}, {"data", data}}.dump();
    return reply;
}

namespace {

// Matches the end of the path, so any base path works: for "/v1/models" (10 characters) and
// "/models" (7) the comparison starts at position 3. The size check comes first because the
// subtraction would wrap around for a shorter path.
bool asks(const recorded_request& request, std::string_view method, std::string_view path_end) {
    return request.method == method && request.path.size() >= path_end.size() &&
           request.path.compare(request.path.size() - path_end.size(), path_end.size(), path_end) == 0;
}

}  // namespace

bool asks_for_models(const recorded_request& request) { return asks(request, "GET", "/models"); }

bool asks_for_chat(const recorded_request& request) { return asks(request, "POST", "/chat/completions"); }

// `mutex` guards `stopping`, `count` and `requests`, which handlers and the owner use from
// different threads. `port` and `keep_records` are set before the server thread starts and only
// read afterwards.
struct fake_service::impl {
    explicit impl(responder r) : respond(std::move(r)) {}

    void handle(const httplib::Request& request, httplib::Response& response);
    void send_stream(fake_reply reply, httplib::Response& response);
    void wait(std::chrono::milliseconds delay);
    bool is_stopping();

    responder respond;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable stop_signal;
    bool stopping = false;
    bool keep_records = true;
    std::size_t count = 0;
    std::vector<recorded_request> requests;
};

void fake_service::impl::wait(std::chrono::milliseconds delay) {
    // The predicate ignores spurious wake-ups and ends the wait at once if the service is already
    // stopping. The lock is released while waiting, so other requests go on.
    std::unique_lock lock(mutex);
    stop_signal.wait_for(lock, delay, [this] { return stopping; });
}

bool fake_service::impl::is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
}

// The pieces one by one, each after its pause, as the content provider asks
// for more; then the end of the body, or a closed connection.
void fake_service::impl::send_stream(fake_reply reply, httplib::Response& response) {
    // The library calls the provider after this function has returned, so the reply and the
    // position live in shared pointers that the lambda and its copies hold together.
    auto shared = std::make_shared<fake_reply>(std::move(reply));
    auto next = std::make_shared<std::size_t>(0);
    response.set_chunked_content_provider(
        shared->content_type, [this, shared, next](std::size_t, httplib::DataSink& sink) {
            // Reached one call after the last piece. Returning false breaks the connection off;
            // `done` ends the body properly.
            if (*next == shared->stream.size()) {
                if (shared->drop_connection) return false;
                sink.done();
                return true;
            }
            // Each call sends one piece, so the position moves on before the pause and the write.
            const std::size_t index = (*next)++;
            const stream_piece& piece = shared->stream[index];
            if (piece.delay.count() > 0) wait(piece.delay);
            // Checked after the pause, because a stop cuts the pause short and the piece is then
            // not sent.
            if (is_stopping()) return false;
            // An empty write would end the body: skip it.
            if (!piece.bytes.empty() && !sink.write(piece.bytes.data(), piece.bytes.size())) return false;
            if (shared->piece_sent) shared->piece_sent(index);
            return true;
        });
}

void fake_service::impl::handle(const httplib::Request& request, httplib::Response& response) {
    recorded_request recorded = record(request);
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex);
        // The index is taken under the lock, so no two requests share one, and `count` grows even
        // when records are not kept.
        index = count++;
        if (keep_records) requests.push_back(recorded);
    }
    // Called without the lock, so a slow responder does not hold up others and may itself read the
    // service's records. It can run on several threads at once and must guard its own state.
    fake_reply reply = respond(recorded, index);
    if (reply.delay.count() > 0) wait(reply.delay);

    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // Pieces win over `trickle`, and `trickle` wins over a plain `drop_connection`, since each
    // branch returns before the next.
    if (!reply.stream.empty()) {
        send_stream(std::move(reply), response);
        return;
    }
    if (reply.trickle.count() > 0) {
        // The full length is announced up front and `offset` tells how much has gone out, so no
        // position of our own is needed. A 200-byte body with a 10 ms pause takes at least 2
        // seconds.
        response.set_content_provider(
            reply.body.size(), reply.content_type,
            [this, body = reply.body, pause = reply.trickle](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                wait(pause);
                {
                    std::lock_guard lock(mutex);
                    if (stopping) return false;
                }
                return sink.write(body.data() + offset, 1);
            });
        return;
    }
    if (!reply.drop_connection) {
        response.set_content(reply.body, reply.content_type);
        return;
    }
    // Headers go out, then half of the body, then the connection closes
    // without the final chunk: the client sees a transfer cut short.
    auto half = reply.body.substr(0, reply.body.size() / 2);
    // Returning false after the first write is what cuts the transfer. A 5-byte body sends 2
    // bytes; a body of one byte or none sends nothing.
    response.set_chunked_content_provider(reply.content_type, [half](std::size_t, httplib::DataSink& sink) {
        if (!half.empty()) sink.write(half.data(), half.size());
        return false;
    });
}

fake_service::fake_service(responder respond, int port, bool keep_records)
    : impl_(std::make_unique<impl>(std::move(respond))) {
    impl_->keep_records = keep_records;
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
    };
    impl_->server.set_tcp_nodelay(true);  // each streamed piece leaves at once
    // As many requests answered at once as a batch sends (16 and more), as the
    // service does; the library's default pool serves 8.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    impl_->server.Post(".*", handler);
    impl_->server.Get(".*", handler);
    // Binding happens before the thread starts, so the port is known to `base_url` and a failure
    // can be thrown from here with no thread to join.
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    } else if (impl_->server.bind_to_port("127.0.0.1", port)) {
        impl_->port = port;
    } else {
        impl_->port = -1;
    }
    if (impl_->port <= 0) throw std::runtime_error("fake service: could not bind a port on 127.0.0.1");
    // The loop below holds the constructor until the server runs, so that even an immediate
    // destruction has a running server to stop.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

fake_service::~fake_service() {
    {
        // Set under the lock, so that a handler about to wait cannot miss the notice. Waiting
        // handlers must be woken before the join, which would otherwise last as long as their
        // pauses.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stop_signal.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string fake_service::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/v1"; }

int fake_service::port() const { return impl_->port; }

std::vector<recorded_request> fake_service::requests() const {
    // Returns a copy made under the lock, since handlers may be adding records meanwhile.
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t fake_service::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->count;
}

}  // namespace velloquin::testing
