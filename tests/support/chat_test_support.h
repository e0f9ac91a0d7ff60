#pragma once
// Shared pieces of the chat-client tests: settings that point at the fake
// service, and hooks that record waits instead of sleeping.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "config/service_settings.h"
#include "service/chat_client.h"
#include "service/request_observer.h"

namespace velloquin::testing {

inline constexpr const char* test_api_key = "sk-test-Q7fA9xLmZ2pR4tV8wY1bC3dE";
inline constexpr const char* test_config_path = "/home/reader/VelloQuin/config.ini";

inline service_settings settings_for(const std::string& base_url, const std::string& organization = "") {
    service_settings settings;
    settings.api_key = test_api_key;
    settings.organization = organization;
    settings.base_url = base_url;
    settings.config_path = test_config_path;
    // Named here, not taken from the defaults, so that the request tests
    // keep their bodies when the defaults change.
    settings.chunk_model = "gpt-3.5-turbo";
    settings.final_model = "gpt-4";
    // One request at a time, so that the service sees them in their order.
    settings.concurrent_requests = 1;
    return settings;
}

// A short request of the chunk form.
inline chat_request small_request(const std::string& model = "gpt-3.5-turbo") {
    chat_request request;
    request.model = model;
    request.system_content = "system";
    request.user_content = "user";
    request.max_tokens = 200;
    return request;
}

// Records every wait and retry notice; sleeps never.
class recorder {
public:
    client_hooks hooks(transfer_limits limits = small_limits(), double jitter = 1.0) {
        client_hooks result;
        result.limits = limits;
        result.sleep = [this](std::chrono::milliseconds wait) {
            std::lock_guard lock(mutex_);
            waits_.push_back(wait.count());
        };
        result.jitter = [jitter] { return jitter; };
        return result;
    }

    // A request_observer for the client alone, or a run_observer (whose
    // character-count lines are recorded too) for the summarizing requests.
    template <typename Observer = request_observer>
    Observer observer() {
        Observer result;
        if constexpr (requires { result.trace; }) {
            result.trace = [this](const std::string& line) { add(traces_, line); };
        }
        result.notice = [this](const std::string& line) { add(notices_, line); };
        result.retrying = [this](const retry_notice& notice) {
            std::lock_guard lock(mutex_);
            retries_.push_back(notice);
        };
        return result;
    }

    // Bounds small enough that a stalled test ends quickly.
    static transfer_limits small_limits() {
        return {std::chrono::milliseconds(2000), std::chrono::milliseconds(1000), std::chrono::milliseconds(10000)};
    }

    std::vector<long> waits() const { return locked_copy(waits_); }
    std::vector<std::string> traces() const { return locked_copy(traces_); }
    std::vector<std::string> notices() const { return locked_copy(notices_); }
    std::vector<retry_notice> retries() const { return locked_copy(retries_); }

private:
    void add(std::vector<std::string>& lines, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines.push_back(line);
    }
    template <typename T>
    std::vector<T> locked_copy(const std::vector<T>& items) const {
        std::lock_guard lock(mutex_);
        return items;
    }

    mutable std::mutex mutex_;
    std::vector<long> waits_;
    std::vector<std::string> traces_;
    std::vector<std::string> notices_;
    std::vector<retry_notice> retries_;
};

}  // namespace velloquin::testing
