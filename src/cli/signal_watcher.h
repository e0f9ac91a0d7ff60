#pragma once
// Signals heard on a thread of their own instead of in a handler: while a
// signal_watcher lives, its signals are blocked in the thread that made it
// (and in every thread started from there later), and its own thread waits
// for them (sigwait) and tells the listener. No signal handler runs, so
// nothing has to be async-signal-safe. The watching thread has every signal
// blocked, so that none meant for the program is delivered to it.
// Make one on the main thread before any other thread starts.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace velloquin {

class signal_watcher {
public:
    // `signals` must not be empty; `heard` is called on the watching thread
    // with each signal's number.
    signal_watcher(const std::vector<int>& signals, std::function<void(int)> heard);
    ~signal_watcher();
    signal_watcher(const signal_watcher&) = delete;
    signal_watcher& operator=(const signal_watcher&) = delete;

private:
    void watch();

    sigset_t watched_{};
    int wake_signal_;  // sent to the watching thread alone when the watcher ends
    sigset_t previous_mask_{};
    std::atomic<bool> ending_{false};
    std::function<void(int)> heard_;
    std::thread thread_;
};

}  // namespace velloquin
