/*
 * Sends chat requests through one exchange, remembers which parameters the service refuses, and
 * adds up the cost. Each call copies the request with the known refusals applied, sends it with
 * hooks that record new refusals and count attempts, then reads the answer from the stream or from
 * the whole body. Totals and refusals are shared by the calling threads under one mutex, which is
 * released before an observer is called.
 */
#include "service/chat_client.h"

#include <utility>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "service/model_list.h"
#include "service/streamed_answer.h"

namespace velloquin {

std::string chat_completions_url(const std::string& base_url) { return service_url(base_url, chat_completions_path); }

chat_totals operator-(const chat_totals& after, const chat_totals& before) {
    // The counters are subtracted, but usage_seen is a flag and is taken from the later reading.
    return {after.requests - before.requests, after.prompt_tokens - before.prompt_tokens,
            after.completion_tokens - before.completion_tokens, after.usage_seen, after.reused - before.reused};
}

std::string describe_totals(const chat_totals& totals) {
    const auto counted = [](long count, const char* what) {
        return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
    };
    std::string line = counted(totals.requests, "request");
    if (totals.reused > 0) line += " sent, " + counted(totals.reused, "answer") + " reused";
    if (totals.usage_seen) {
        line += ", " + counted(totals.prompt_tokens, "prompt token") + ", " +
                counted(totals.completion_tokens, "completion token");
    }
    return line;
}

chat_client::chat_client(service_settings settings, client_hooks hooks, int requests_at_once)
    : exchange_(std::move(settings), std::move(hooks), requests_at_once) {}

chat_totals chat_client::totals() const {
    std::lock_guard lock(mutex_);
    return totals_;
}

chat_request chat_client::adapted(const chat_request& request) const {
    // Works on a copy, so the caller's request keeps its parameters and can be sent again
    // unchanged.
    chat_request form = request;
    std::lock_guard lock(mutex_);
    add_refusals(form, refused_);
    return form;
}

// Whether the client did not know of this refusal yet.
bool chat_client::learn(const parameter_adaptation& adaptation) {
    std::lock_guard lock(mutex_);
    // Sets the flag and returns its old value under one lock, so when two threads meet the same
    // refusal only the first gets true and reports it.
    return !std::exchange(refused_.*adaptation.refused, true);
}

std::string chat_client::complete(const chat_request& request, const std::string& operation,
                                  const request_observer& observer, const std::atomic<bool>* cancelled,
                                  const answer_pieces* pieces) {
    return answer(request, operation, observer, cancelled, pieces).content;
}

chat_answer chat_client::answer(const chat_request& request, const std::string& operation,
                                const request_observer& observer, const std::atomic<bool>* cancelled,
                                const answer_pieces* pieces) {
    chat_request form = adapted(request);
    streamed_answer stream(pieces, exchange_.secrets());
    exchange_request exchange{operation, std::string(chat_completions_path), &form};
    // These hooks refer to locals of this call, so the exchange may use them only until send()
    // returns.
    exchange.adapted = [&](const parameter_adaptation& adaptation) {
        if (learn(adaptation)) notify(observer.notice, exchange_.redacted(adaptation_notice(adaptation, form)));
    };
    exchange.stream = &stream;
    exchange.missing_model_line = [&](const failure_context& context, const http_reply& reply) {
        return line_with_offered_models(exchange_, context, reply.status, reply.body, observer, cancelled);
    };
    request_observer counted = observer;
    // Counts the attempt and then calls the caller's own `sent`. It passes the original observer;
    // passing `counted` would make the hook call itself without end.
    counted.sent = [&] { count_request(observer); };
    const http_reply reply = exchange_.send(exchange, counted, cancelled);
    return read_answer(reply, stream, operation, observer);
}

chat_answer chat_client::read_answer(const http_reply& reply, streamed_answer& stream, const std::string& operation,
                                     const request_observer& observer) {
    const failure_context context{operation};
    chat_answer answer;
    try {
        answer = stream.is_stream() ? stream.answer() : parse_chat_answer(reply.body, exchange_.secrets());
    } catch (const answer_error& error) {
        // The parser knows only what is wrong with the body; the operation and the HTTP status are
        // added here.
        throw run_error(exchange_.redacted(answer_failure_line(context, reply.status, error.what())));
    }
    // Comes before the blank check, so tokens spent on an empty answer still appear in the totals.
    if (answer.usage.present) count_usage(answer.usage.prompt_tokens, answer.usage.completion_tokens, observer);
    // Nothing to summarize with, and nothing worth writing over an earlier essay.
    if (trimmed(answer.content).empty()) {
        throw run_error(
            exchange_.redacted(answer_failure_line(context, reply.status, "the service returned an empty answer")));
    }
    // A streamed answer has been handed over while it arrived; a whole one goes out only now, once
    // it is known not to be blank.
    if (!stream.is_stream()) stream.hand_whole(answer.content);
    return answer;
}

void chat_client::count_request(const request_observer& observer) {
    {
        // The inner block ends the lock before the callback runs. A callback that calls totals()
        // would otherwise wait on a mutex its own thread holds.
        std::lock_guard lock(mutex_);
        ++totals_.requests;
    }
    notify(observer.sent);
}

void chat_client::count_reused() {
    std::lock_guard lock(mutex_);
    ++totals_.reused;
}

void chat_client::count_usage(long prompt_tokens, long completion_tokens, const request_observer& observer) {
    {
        std::lock_guard lock(mutex_);
        // Both counts and the flag change under one lock, so totals() cannot return a half-added
        // answer.
        totals_.prompt_tokens += prompt_tokens;
        totals_.completion_tokens += completion_tokens;
        totals_.usage_seen = true;
    }
    notify(observer.used, prompt_tokens, completion_tokens);
}

}  // namespace velloquin
