#pragma once
// How a summarization run reports what it does. Each front end (window,
// command line, tests) fills in the callbacks it cares about; empty ones are
// skipped.

#include <chrono>
#include <functional>
#include <string>

namespace velloquin {

// A request failed in a way worth retrying and will be sent again after `wait`.
struct retry_notice {
    std::string operation;          // "chunk 2 of 5", "condensing", "final essay"
    std::string reason;             // "rate limited", "HTTP 503", "connection failed", ...
    std::chrono::milliseconds wait{0};
    int retry = 1;                  // 1 for the first retry
    int max_retries = 2;
};

struct run_observer {
    std::function<void(const std::string&)> status;     // the status line texts, in order
    std::function<void(double)> progress;               // percent of chunks done, 0..100
    std::function<void(const std::string&)> trace;      // the character-count lines
    std::function<void(const std::string&)> notice;     // warnings meant for standard error
    std::function<void(const retry_notice&)> retrying;  // a request waits before a retry
    // The finished essay, handed over right after "Status: Done!" and before
    // the output file is written, so that a failing write never loses it.
    std::function<void(const std::string&)> essay;
};

template <typename Callback, typename... Args>
void notify(const Callback& callback, Args&&... args) {
    if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace velloquin
