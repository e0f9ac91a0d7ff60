#pragma once
// The requests of one run held for the service's rate limit, several at once
// when chunk requests go out together (each held on its own thread): the
// longest wait among them, told when its whole seconds change, and the end
// of the holds when none is held any more.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace velloquin {

class rate_limit_holds {
public:
    // `changed` hears the longest wait left, or nothing once no request is held.
    using listener = std::function<void(std::optional<std::chrono::milliseconds> longest)>;
    explicit rate_limit_holds(listener changed) : changed_(std::move(changed)) {}

    // The request of the calling thread is held, `left` to go.
    void holding(std::chrono::milliseconds left);
    // The request of the calling thread is held no longer.
    void released();

private:
    void tell();

    const listener changed_;
    std::mutex mutex_;
    std::map<std::thread::id, std::chrono::milliseconds> held_;
    long long shown_seconds_ = -1;  // what was told last; -1: nothing held
};

}  // namespace velloquin
