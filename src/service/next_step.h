#pragma once
// What an exchange with the service does after one attempt: done, retry
// after a wait, send again with a parameter adapted, or give up with one
// line. Pure: no I/O, no clock; the caller measures the time.

#include <chrono>
#include <optional>
#include <string>

#include "config/service_settings.h"
#include "service/chat_failure.h"
#include "service/chat_request.h"
#include "service/http_transport.h"

namespace velloquin {

// What one attempt came to.
struct attempt_outcome {
    http_reply reply;                        // status 0: no complete HTTP answer
    std::optional<transport_error> failure;  // why there was none
    bool cut_to_deadline = false;            // the attempt could run only until the request's time was up
    // An answer sent as an event stream: whether it began, whether it reached
    // its end, and the line for a stream that failed (empty when it did not).
    bool streaming = false;
    bool stream_done = false;
    std::string stream_failure;
};

// Where the request stands when the attempt ends.
struct request_progress {
    failure_context context;                          // attempts: this one included
    int retries = 0;                                  // retries so far
    std::chrono::steady_clock::duration time_left{};  // until the request's time is up
    std::chrono::milliseconds bound{};                // the time one request may take
    double jitter = 1.0;                              // the random factor of a backoff
    std::chrono::system_clock::time_point now{};      // to read a Retry-After date
    const chat_request* form = nullptr;               // the chat request sent; null for a GET
};

struct next_step {
    enum class action { done, retry, adapt, give_up, cancelled };
    action what = action::done;
    // retry: the wait, and why ("rate limited", "HTTP 503", "timed out").
    std::chrono::milliseconds wait{0};
    std::string reason{};
    // adapt: the parameter to send in its other form.
    const parameter_adaptation* adaptation = nullptr;
    // give_up: the line, without the secrets of the settings; whether every
    // later request would fail too; whether the line may end with the models
    // the service offers instead.
    std::string line{};
    bool unusable = false;
    bool model_missing = false;
};

// Transient failures (a lost connection, a timeout, 408, 409, 429, 5xx) are
// retried up to max_retries times while the wait fits in the time left: after
// the wait the service asks for (Retry-After), else after a backoff. A stream
// read to its end is done however its transfer ended.
next_step decide_next_step(const attempt_outcome& outcome, const request_progress& progress,
                           const service_settings& settings);

}  // namespace velloquin
