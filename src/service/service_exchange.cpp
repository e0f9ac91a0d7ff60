#include "service/service_exchange.h"

#include <algorithm>
#include <random>
#include <thread>
#include <utility>

#include "base/run_error.h"
#include "base/url_host.h"
#include "service/retry_policy.h"
#include "service/secret_redaction.h"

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

bool is_success(long status) { return status >= 200 && status < 300; }

bool went_out(const attempt_outcome& outcome) {
    return outcome.reply.status != 0 || (outcome.failure && outcome.failure->sent);
}

}  // namespace

std::string service_url(const std::string& base_url, std::string_view path) {
    const auto end = base_url.find_last_not_of('/');
    return (end == std::string::npos ? std::string() : base_url.substr(0, end + 1)) + "/" + std::string(path);
}

service_exchange::service_exchange(service_settings settings, client_hooks hooks, int requests_at_once)
    : settings_(std::move(settings)),
      hooks_(with_defaults(std::move(hooks))),
      secrets_(secrets_of(settings_)),
      // A batch opens with one paper's worth of requests, until the first
      // answer tells the service's budget.
      pacing_(requests_at_once > 0 ? requests_at_once : settings_.concurrent_requests, settings_.concurrent_requests,
              hooks_.pacing) {}

std::string service_exchange::redacted(std::string message) const {
    return without_secrets(std::move(message), secrets_);
}

http_reply service_exchange::send(const exchange_request& request, const request_observer& observer,
                                  const std::atomic<bool>* cancelled) const {
    const std::string url = service_url(settings_.base_url, request.path);
    const auto deadline = std::chrono::steady_clock::now() + hooks_.limits.request;
    int retries = 0;
    bool held_by_own_wait = false;  // the pause the pacing holds is this request's own wait, already waited
    for (;;) {
        const failure_context context{request.operation, request.form != nullptr ? request.form->model : "", url,
                                      retries + 1};
        pacer_ticket paced = admit(request, observer, cancelled, std::exchange(held_by_own_wait, false));
        attempt_outcome outcome = attempt(request, context, deadline, cancelled);
        if (went_out(outcome)) notify(observer.sent);
        if (outcome.reply.status != 0 && request.read_as_answer && request.read_as_answer(outcome.reply.status)) {
            paced.answered(outcome.reply.status, outcome.reply.headers);
            return std::move(outcome.reply);
        }
        const next_step step = decide_next_step(outcome, progress(context, retries, deadline, request.form), settings_);
        if (outcome.reply.status != 0) {
            // The pause after a 429 begins before the pacer hears of the
            // answer, which wakes the requests waiting for a place.
            held_by_own_wait = pacing_.after_reply(outcome.reply, step);
            paced.answered(outcome.reply.status, outcome.reply.headers);
        } else {
            paced = pacer_ticket();  // no answer: its place is free during the wait for a retry
        }
        switch (step.what) {
            case next_step::action::done: return std::move(outcome.reply);
            case next_step::action::adapt:
                request.form->refused.*step.adaptation->refused = true;
                notify(request.adapted, *step.adaptation);
                break;
            case next_step::action::retry:
                if (request.stream != nullptr) request.stream->restart_pieces();
                notify(observer.retrying,
                       retry_notice{request.operation, step.reason, step.wait, ++retries, max_retries});
                wait(step.wait, cancelled);
                break;
            case next_step::action::cancelled: throw run_cancelled();
            case next_step::action::give_up: give_up(step, request, context, outcome.reply);
        }
    }
}

// Waits out the pause after a 429 (unless it is this request's own, already
// waited), then until the service's budget covers a chat request; the model
// list is not held by the budget. A pause that begins while the request
// waits for its place is waited out too: one 429 pauses every request.
pacer_ticket service_exchange::admit(const exchange_request& request, const request_observer& observer,
                                     const std::atomic<bool>* cancelled, bool own_pause_waited) const {
    for (bool waited = own_pause_waited;; waited = false) {
        if (!waited) {
            if (const auto hold = pacing_.hold(); hold.count() > 0) wait(hold, cancelled);
        }
        if (request.form == nullptr) return {};
        const auto pauses = pacing_.pauses();
        pacer_ticket ticket = pacing_.admit(estimated_tokens(*request.form), cancelled,
                                            {observer.rate_limit_hold, observer.rate_limit_hold_ended});
        if (pacing_.pauses() == pauses) return ticket;
        ticket.withdraw();
    }
}

// Sends the request once. A transport failure is part of the outcome; only a
// request whose time is up before it is sent throws.
attempt_outcome service_exchange::attempt(const exchange_request& request, const failure_context& context,
                                          std::chrono::steady_clock::time_point deadline,
                                          const std::atomic<bool>* cancelled) const {
    attempt_outcome outcome;
    streamed_answer* stream = request.stream;
    body_tap tap;
    if (stream != nullptr) {
        stream->begin();
        if (request.form != nullptr && sends_stream(*request.form)) {
            tap = [stream](const http_reply& so_far, std::string_view bytes) { return stream->take(so_far, bytes); };
        }
    }
    try {
        if (cancelled != nullptr && cancelled->load()) {
            throw transport_error(transport_failure::cancelled, "the request was cancelled");
        }
        const transfer_limits limits = limits_until(deadline, context, outcome.cut_to_deadline);
        if (request.form != nullptr) {
            outcome.reply =
                http_post(context.url, header_lines(true), chat_request_body(*request.form), limits, cancelled, tap);
        } else if (!request.body.empty()) {
            outcome.reply = http_post(context.url, header_lines(true), request.body, limits, cancelled);
        } else {
            outcome.reply = http_get(context.url, header_lines(false), limits, cancelled);
        }
        if (stream != nullptr && is_success(outcome.reply.status)) stream->finish(url_host(context.url));
    } catch (const transport_error& error) {
        outcome.failure = error;
        if (stream != nullptr && stream->done()) {
            outcome.reply.status = stream->status();
            outcome.reply.headers = stream->headers();
        }
    }
    if (stream != nullptr) {
        outcome.streaming = stream->is_stream();
        outcome.stream_done = stream->done();
        if (stream->failed()) outcome.stream_failure = stream->failure_line(context);
    }
    return outcome;
}

// The bounds of the next attempt: its total time cut to what is left of the
// request's (`cut` tells whether it was). Throws run_error when nothing is left.
transfer_limits service_exchange::limits_until(std::chrono::steady_clock::time_point deadline,
                                               const failure_context& context, bool& cut) const {
    transfer_limits limits = hooks_.limits;
    const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 1) throw run_error(redacted(out_of_time_line(context, hooks_.limits.request)));
    cut = left < limits.total;
    limits.total = std::min(limits.total, left);
    return limits;
}

request_progress service_exchange::progress(const failure_context& context, int retries,
                                            std::chrono::steady_clock::time_point deadline,
                                            const chat_request* form) const {
    return {context,
            retries,
            deadline - std::chrono::steady_clock::now(),
            hooks_.limits.request,
            hooks_.jitter(),
            std::chrono::system_clock::now(),
            form};
}

std::vector<std::string> service_exchange::header_lines(bool with_body) const {
    std::vector<std::string> lines = {"Authorization: Bearer " + settings_.api_key};
    if (with_body) lines.push_back("Content-Type: application/json");
    if (!settings_.organization.empty()) lines.push_back("OpenAI-Organization: " + settings_.organization);
    return lines;
}

void service_exchange::give_up(const next_step& step, const exchange_request& request, const failure_context& context,
                               const http_reply& reply) const {
    if (step.model_missing && request.missing_model_line) {
        std::string line = request.missing_model_line(context, reply);
        if (!line.empty()) throw service_unusable(line);
    }
    if (step.unusable) throw service_unusable(step.line);
    throw run_error(step.line);
}

// A wait that ends early, in steps of at most 100 ms, once `cancelled` turns true.
void service_exchange::wait(std::chrono::milliseconds wait, const std::atomic<bool>* cancelled) const {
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

}  // namespace velloquin
