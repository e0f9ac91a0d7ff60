#pragma once
// Sends chunk requests ahead of the merge, up to `width` at a time, and hands
// the answers out strictly in chunk order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloquin {

class chunk_prefetcher {
public:
    // Produces the answer for chunk `index`; should give up soon once
    // `cancelled` turns true.
    using sender = std::function<std::string(std::size_t index, const std::atomic<bool>& cancelled)>;

    // When `run_cancelled` is given and turns true, take() throws
    // run_cancelled and what is in flight is cancelled.
    chunk_prefetcher(std::size_t count, std::size_t width, sender send,
                     const std::atomic<bool>* run_cancelled = nullptr);
    // Cancels what is still in flight and waits for the senders to return.
    ~chunk_prefetcher();
    chunk_prefetcher(const chunk_prefetcher&) = delete;
    chunk_prefetcher& operator=(const chunk_prefetcher&) = delete;

    // The answer for chunk `index`, waiting for it if need be; rethrows that
    // chunk's failure. Called with 0, 1, 2, ... in order.
    std::string take(std::size_t index);

private:
    void work();
    bool may_start() const;

    const std::size_t count_;
    const std::size_t width_;
    const sender send_;
    const std::atomic<bool>* run_cancelled_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_to_start_ = 0;
    std::size_t next_to_take_ = 0;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
    std::vector<std::optional<std::string>> answers_;
    std::vector<std::exception_ptr> failures_;
    std::vector<std::thread> workers_;
};

}  // namespace velloquin
