#include "service/chat_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "base/url_host.h"
#include "service/chat_answer.h"
#include "service/chat_failure.h"
#include "service/model_list.h"
#include "service/retry_policy.h"
#include "service/streamed_answer.h"

namespace velloquin {

namespace {

double random_jitter() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.75, 1.0)(engine);
}

client_hooks with_defaults(client_hooks hooks) {
    if (!hooks.sleep) hooks.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    if (!hooks.jitter) hooks.jitter = random_jitter;
    return hooks;
}

std::string transport_reason(transport_failure kind) {
    switch (kind) {
        case transport_failure::connect: return "connection failed";
        case transport_failure::timeout: return "timed out";
        case transport_failure::dropped: return "connection dropped";
        case transport_failure::cancelled: return "cancelled";
        case transport_failure::other: break;
    }
    return "request failed";
}

std::string status_reason(long status) {
    return status == 429 ? std::string("rate limited") : "HTTP " + std::to_string(status);
}

bool is_success(long status) { return status >= 200 && status < 300; }

// Why a request whose answer had begun to stream is sent again.
constexpr const char* stream_cut_reason = "connection lost";

}  // namespace

std::string chat_request_body(const chat_request& request) {
    nlohmann::ordered_json body;
    body["model"] = request.model;
    body["messages"] = {
        {{"role", "system"}, {"content", request.system_content}},
        {{"role", "user"}, {"content", request.user_content}},
    };
    body[request.use_max_completion_tokens ? "max_completion_tokens" : "max_tokens"] = request.max_tokens;
    body["n"] = request.n;
    if (request.send_temperature) body["temperature"] = request.temperature;
    if (request.stream) {
        body["stream"] = true;
        if (request.stream_usage) body["stream_options"] = {{"include_usage", true}};
    }
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string chat_completions_url(const std::string& base_url) {
    const auto end = base_url.find_last_not_of('/');
    return (end == std::string::npos ? std::string() : base_url.substr(0, end + 1)) + "/chat/completions";
}

chat_totals operator-(const chat_totals& after, const chat_totals& before) {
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

chat_client::chat_client(service_settings settings, client_hooks hooks)
    : settings_(std::move(settings)),
      hooks_(with_defaults(std::move(hooks))),
      url_(chat_completions_url(settings_.base_url)),
      secrets_(secrets_of(settings_)) {}

chat_totals chat_client::totals() const {
    std::lock_guard lock(mutex_);
    return totals_;
}

std::vector<std::string> chat_client::header_lines() const {
    std::vector<std::string> lines = {"Authorization: Bearer " + settings_.api_key, "Content-Type: application/json"};
    if (!settings_.organization.empty()) lines.push_back("OpenAI-Organization: " + settings_.organization);
    return lines;
}

chat_request chat_client::adapted(const chat_request& request) const {
    chat_request form = request;
    std::lock_guard lock(mutex_);
    if (adaptations_.max_completion_tokens) form.use_max_completion_tokens = true;
    if (adaptations_.no_temperature) form.send_temperature = false;
    if (adaptations_.no_stream_options) form.stream_usage = false;
    if (adaptations_.no_stream) form.stream = false;
    return form;
}

bool chat_client::adapt_to_refusal(chat_request& form, long status, const service_error& error,
                                   const request_observer& observer) {
    std::string announcement;
    if (!form.use_max_completion_tokens && rejects_parameter(status, error, "max_tokens")) {
        form.use_max_completion_tokens = true;
        std::lock_guard lock(mutex_);
        if (!std::exchange(adaptations_.max_completion_tokens, true)) {
            announcement = "the service does not accept max_tokens for model " + form.model +
                           "; sending max_completion_tokens instead from now on";
        }
    } else if (form.send_temperature && rejects_parameter(status, error, "temperature")) {
        form.send_temperature = false;
        std::lock_guard lock(mutex_);
        if (!std::exchange(adaptations_.no_temperature, true)) {
            announcement = "the service does not accept temperature " + nlohmann::json(form.temperature).dump() +
                           " for model " + form.model + "; sending requests without temperature from now on";
        }
    } else if (form.stream && form.stream_usage && names_parameter(status, error, "stream_options")) {
        form.stream_usage = false;
        std::lock_guard lock(mutex_);
        if (!std::exchange(adaptations_.no_stream_options, true)) {
            announcement = "the service does not accept stream_options for model " + form.model +
                           "; streaming without usage figures from now on";
        }
    } else if (form.stream && names_parameter(status, error, "stream")) {
        form.stream = false;
        std::lock_guard lock(mutex_);
        if (!std::exchange(adaptations_.no_stream, true)) {
            announcement = "the service does not accept stream for model " + form.model +
                           "; sending requests without streaming from now on";
        }
    } else {
        return false;
    }
    if (!announcement.empty()) notify(observer.notice, redacted(announcement));
    return true;
}

void chat_client::wait_before_retry(const std::string& operation, const std::string& reason,
                                    std::chrono::milliseconds wait, int retry, const request_observer& observer,
                                    const std::atomic<bool>* cancelled) {
    notify(observer.retrying, retry_notice{operation, reason, wait, retry, max_retries});
    this->wait(wait, cancelled);
}

// A wait that ends early, in steps of at most 100 ms, once `cancelled` turns true.
void chat_client::wait(std::chrono::milliseconds wait, const std::atomic<bool>* cancelled) {
    if (cancelled == nullptr) {
        hooks_.sleep(wait);
        return;
    }
    constexpr std::chrono::milliseconds step{100};
    while (wait.count() > 0 && !cancelled->load()) {
        const auto slice = std::min(wait, step);
        hooks_.sleep(slice);
        wait -= slice;
    }
}

void chat_client::pause_everyone_for(std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    paused_until_ = std::max(paused_until_, std::chrono::steady_clock::now() + wait);
}

void chat_client::wait_for_shared_pause(const std::atomic<bool>* cancelled) {
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard lock(mutex_);
        until = paused_until_;
    }
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (remaining.count() > 0) wait(remaining, cancelled);
}

std::string chat_client::redacted(std::string message) const { return without_secrets(std::move(message), secrets_); }

void chat_client::count_request(const request_observer& observer) {
    {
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
        totals_.prompt_tokens += prompt_tokens;
        totals_.completion_tokens += completion_tokens;
        totals_.usage_seen = true;
    }
    notify(observer.used, prompt_tokens, completion_tokens);
}

// The bounds of the next attempt: its total time cut to what is left of the
// request's (`cut` tells whether it was). Throws run_error when nothing is left.
transfer_limits chat_client::limits_until(std::chrono::steady_clock::time_point deadline,
                                          const failure_context& context, bool& cut) const {
    transfer_limits limits = hooks_.limits;
    const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 1) throw run_error(redacted(out_of_time_line(context, hooks_.limits.request)));
    cut = left < limits.total;
    limits.total = std::min(limits.total, left);
    return limits;
}

// Why a failure worth a retry was not retried although retries were left.
std::string chat_client::out_of_time_note(bool retryable, int retries) const {
    return retryable && retries < max_retries ? no_time_left_note(hooks_.limits.request) : std::string();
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
    const auto headers = header_lines();
    const auto deadline = std::chrono::steady_clock::now() + hooks_.limits.request;
    int retries = 0;
    bool waited_for_own_rate_limit = false;  // the shared pause was this request's own wait
    // Whether another attempt after `wait` still fits in the time of one request.
    const auto retry_fits = [&](std::chrono::milliseconds wait) {
        return retries < max_retries && std::chrono::steady_clock::now() + wait < deadline;
    };
    for (;;) {
        const failure_context context{operation, form.model, url_, retries + 1};
        http_reply reply;
        bool cut_to_deadline = false;  // this attempt may run only until the request's time is up
        streamed_answer streamed(pieces, secrets_);
        body_tap tap;
        if (form.stream) {
            tap = [&streamed](const http_reply& so_far, std::string_view bytes) {
                return streamed.take(so_far, bytes);
            };
        }
        try {
            if (!std::exchange(waited_for_own_rate_limit, false)) wait_for_shared_pause(cancelled);
            if (cancelled != nullptr && cancelled->load()) {
                throw transport_error(transport_failure::cancelled, "the request was cancelled");
            }
            const transfer_limits attempt = limits_until(deadline, context, cut_to_deadline);
            reply = http_post(url_, headers, chat_request_body(form), attempt, cancelled, tap);
            if (is_success(reply.status)) streamed.finish(url_host(url_));
        } catch (const transport_error& error) {
            // A stream read up to "[DONE]" is complete, however its transfer ended.
            if (!streamed.done()) {
                if (error.sent) count_request(observer);
                if (streamed.failed()) throw run_error(redacted(streamed.failure_line(context)));
                const bool retryable =
                    error.kind != transport_failure::other && error.kind != transport_failure::cancelled;
                if (error.kind == transport_failure::cancelled) throw run_cancelled();
                const auto wait = backoff_wait(retries, hooks_.jitter());
                if (retryable && retry_fits(wait)) {
                    streamed.restart_pieces();
                    wait_before_retry(operation,
                                      streamed.is_stream() ? stream_cut_reason : transport_reason(error.kind), wait,
                                      retries + 1, observer, cancelled);
                    ++retries;
                    continue;
                }
                const bool time_is_up = std::chrono::steady_clock::now() + std::chrono::seconds(1) >= deadline;
                if (error.kind == transport_failure::timeout && cut_to_deadline && time_is_up) {
                    throw run_error(out_of_time_line(context, hooks_.limits.request));
                }
                const std::string line =
                    redacted(transport_failure_line(context, error.what()) + out_of_time_note(retryable, retries));
                if (error.kind == transport_failure::connect) throw service_unusable(line);
                throw run_error(line);
            }
            reply.status = streamed.status();
        }
        count_request(observer);

        if (is_success(reply.status)) {
            if (streamed.failed()) throw run_error(redacted(streamed.failure_line(context)));
            chat_answer answer;
            try {
                answer = streamed.is_stream() ? streamed.answer() : parse_chat_answer(reply.body, secrets_);
            } catch (const answer_error& error) {
                throw run_error(redacted(answer_failure_line(context, reply.status, error.what())));
            }
            if (answer.usage.present) {
                count_usage(answer.usage.prompt_tokens, answer.usage.completion_tokens, observer);
            }
            // Nothing to summarize with, and nothing worth writing over an earlier essay.
            if (trimmed(answer.content).empty()) {
                throw run_error(
                    redacted(answer_failure_line(context, reply.status, "the service returned an empty answer")));
            }
            if (!streamed.is_stream()) streamed.hand_whole(answer.content);
            return answer;
        }

        const service_error error = parse_service_error(reply.body);
        if (adapt_to_refusal(form, reply.status, error, observer)) continue;
        const bool out_of_quota = reply.status == 429 && is_out_of_quota(error);
        const bool retryable = !out_of_quota && is_retryable_reply(reply.status, reply.headers);
        const auto wait = requested_retry_wait(reply.headers, std::chrono::system_clock::now())
                              .value_or(backoff_wait(retries, hooks_.jitter()));
        if (retryable && retry_fits(wait)) {
            if (reply.status == 429) {
                pause_everyone_for(wait);
                waited_for_own_rate_limit = true;
            }
            wait_before_retry(operation, status_reason(reply.status), wait, retries + 1, observer, cancelled);
            ++retries;
            continue;
        }
        if (names_missing_model(reply.status, error)) {
            std::string line = line_with_offered_models(*this, context, reply.status, reply.body, observer, cancelled);
            if (!line.empty()) throw service_unusable(line);
        }
        const std::string line = redacted(http_failure_line(context, settings_, reply.status, reply.body) +
                                          out_of_time_note(retryable, retries));
        if (fails_every_request(reply.status, error)) throw service_unusable(line);
        throw run_error(line);
    }
}

}  // namespace velloquin
