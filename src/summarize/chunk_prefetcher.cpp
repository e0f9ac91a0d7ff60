#include "summarize/chunk_prefetcher.h"

#include <algorithm>
#include <chrono>

#include "base/run_error.h"

namespace velloquin {

chunk_prefetcher::chunk_prefetcher(std::size_t count, std::size_t width, sender send,
                                   const std::atomic<bool>* run_cancelled)
    : count_(count),
      width_(std::max<std::size_t>(width, 1)),
      send_(std::move(send)),
      run_cancelled_(run_cancelled),
      answers_(count),
      failures_(count) {
    const std::size_t threads = std::min(width_, count_);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

chunk_prefetcher::~chunk_prefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancelled_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

// A chunk may be sent when it lies within `width_` of the next one the merge
// will take, so that at most `width_` answers are pending at once.
bool chunk_prefetcher::may_start() const { return next_to_start_ < count_ && next_to_start_ < next_to_take_ + width_; }

void chunk_prefetcher::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || next_to_start_ >= count_ || may_start(); });
        if (stopping_ || next_to_start_ >= count_) return;
        const std::size_t index = next_to_start_++;
        lock.unlock();
        std::optional<std::string> answer;
        std::exception_ptr failure;
        try {
            answer = send_(index, cancelled_);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        answers_[index] = std::move(answer);
        failures_[index] = failure;
        if (failure) stopping_ = true;  // no new requests after a failure
        changed_.notify_all();
    }
}

std::string chunk_prefetcher::take(std::size_t index) {
    std::unique_lock lock(mutex_);
    next_to_take_ = index;
    changed_.notify_all();
    const auto ready = [&] {
        return answers_[index].has_value() || failures_[index] || (stopping_ && index >= next_to_start_);
    };
    while (!changed_.wait_for(lock, std::chrono::milliseconds(100), ready)) {
        if (run_cancelled_ != nullptr && run_cancelled_->load()) {
            stopping_ = true;
            cancelled_ = true;
            changed_.notify_all();
            throw run_cancelled();
        }
    }
    if (failures_[index]) std::rethrow_exception(failures_[index]);
    if (!answers_[index]) {
        // An earlier chunk failed and this one was never sent; the merge has
        // already seen that failure, so this is not reached in practice.
        throw std::logic_error("chunk request was not sent");
    }
    next_to_take_ = index + 1;
    changed_.notify_all();
    std::string answer = std::move(*answers_[index]);
    answers_[index].reset();
    return answer;
}

}  // namespace velloquin
