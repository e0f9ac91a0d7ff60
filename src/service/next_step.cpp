/*
 * Maps the outcome of one attempt to the next action through an ordered chain of checks.
 * decide_next_step sends a transfer that broke before its stream was done to
 * after_transport_failure and a status outside 2xx to after_error_reply; what remains is a success
 * or a failed stream. Both helpers work out a wait, retry if the failure is transient and the wait
 * fits, and otherwise give up. The order of the checks matters, since an outcome can carry a
 * failure, a status and a stream failure at once.
 */
#include "service/next_step.h"

#include "service/retry_policy.h"
#include "service/secret_redaction.h"

namespace velloquin {

namespace {

// Why a request whose answer had begun to stream is sent again.
constexpr const char* stream_cut_reason = "connection lost";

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

// Whether another attempt after `wait` still fits in the time of one request.
bool retry_fits(const request_progress& progress, std::chrono::milliseconds wait) {
    // Both bounds are strict: a wait of 5 s with exactly 5 s left does not fit, as no time would
    // remain for the attempt itself.
    return progress.retries < max_retries && wait < progress.time_left;
}

// Why a failure worth a retry was not retried although retries were left.
std::string out_of_time_note(const request_progress& progress, bool retryable) {
    // Meant for use after retry_fits has said no: if retries are still left then, time was what
    // ran out.
    return retryable && progress.retries < max_retries ? no_time_left_note(progress.bound) : std::string();
}

next_step retry(std::chrono::milliseconds wait, std::string reason) {
    next_step step{next_step::action::retry};
    step.wait = wait;
    step.reason = std::move(reason);
    return step;
}

next_step give_up(const std::string& line, const service_settings& settings, bool unusable = false,
                  bool model_missing = false) {
    next_step step{next_step::action::give_up};
    // The one place where a step gets its line, so every line is stripped of the settings' secrets
    // here.
    step.line = without_secrets(line, secrets_of(settings));
    step.unusable = unusable;
    step.model_missing = model_missing;
    return step;
}

next_step after_transport_failure(const attempt_outcome& outcome, const request_progress& progress,
                                  const service_settings& settings) {
    // Comes before the look at the transport error, so a stream that failed with its own line is
    // never retried, whatever the kind.
    if (!outcome.stream_failure.empty()) return give_up(outcome.stream_failure, settings);
    const transport_error& error = *outcome.failure;
    // Has to precede the retry test, which would count a cancellation as retryable.
    if (error.kind == transport_failure::cancelled) return {next_step::action::cancelled};
    const bool retryable = error.kind != transport_failure::other;
    const auto wait = backoff_wait(progress.retries, progress.jitter);
    if (retryable && retry_fits(progress, wait)) {
        return retry(wait, outcome.streaming ? stream_cut_reason : transport_reason(error.kind));
    }
    // A timeout is blamed on the request's own time bound only if the attempt was cut to that
    // deadline and at most a second is left: 800 ms qualifies, 1500 ms does not.
    const bool time_is_up = progress.time_left <= std::chrono::seconds(1);
    if (error.kind == transport_failure::timeout && outcome.cut_to_deadline && time_is_up) {
        return give_up(out_of_time_line(progress.context, progress.bound), settings);
    }
    return give_up(transport_failure_line(progress.context, error.what()) + out_of_time_note(progress, retryable),
                   settings, error.kind == transport_failure::connect);
}

next_step after_error_reply(const http_reply& reply, const request_progress& progress,
                            const service_settings& settings) {
    const service_error error = parse_service_error(reply.body);
    if (progress.form != nullptr) {
        // Tried before any retry, and without looking at the retries or the time left. The step
        // keeps the returned pointer, not a copy of the adaptation.
        if (const parameter_adaptation* refused = refused_parameter(*progress.form, reply.status, error)) {
            next_step step{next_step::action::adapt};
            step.adaptation = refused;
            return step;
        }
    }
    // Status 429 also covers a used-up quota, which a wait would not mend, so that case is kept
    // out of the retries.
    const bool out_of_quota = reply.status == 429 && is_out_of_quota(error);
    const bool retryable = !out_of_quota && is_retryable_reply(reply.status, reply.headers);
    // The service's wait replaces the backoff and is not shortened to fit: asked for 120 s with 90
    // s left, the request gives up with the out-of-time note.
    const auto wait =
        requested_retry_wait(reply.headers, progress.now).value_or(backoff_wait(progress.retries, progress.jitter));
    if (retryable && retry_fits(progress, wait)) return retry(wait, status_reason(reply.status));
    return give_up(
        http_failure_line(progress.context, settings, reply.status, reply.body) + out_of_time_note(progress, retryable),
        settings, fails_every_request(reply.status, error), names_missing_model(reply.status, error));
}

}  // namespace

next_step decide_next_step(const attempt_outcome& outcome, const request_progress& progress,
                           const service_settings& settings) {
    // A transport failure after the stream's end is ignored, and the status and stream checks
    // below decide instead.
    if (outcome.failure && !outcome.stream_done) return after_transport_failure(outcome, progress, settings);
    if (!is_success(outcome.reply.status)) return after_error_reply(outcome.reply, progress, settings);
    if (!outcome.stream_failure.empty()) return give_up(outcome.stream_failure, settings);
    return {next_step::action::done};
}

}  // namespace velloquin
