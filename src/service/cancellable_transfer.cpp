/*
 * Drives one easy handle through a temporary multi handle, in a loop that moves data, tests for
 * completion, looks at the cancel flag and then sleeps in a poll. Destructors undo the setup on
 * every return, and the easy handle stays the caller's.
 */
#include "service/cancellable_transfer.h"

#include <memory>

namespace velloquin {

namespace {

constexpr int cancel_look_ms = 100;

struct multi_deleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The easy handle on the multi handle, taken off again on every path.
class attached_transfer {
public:
    attached_transfer(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        attached_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~attached_transfer() {
        if (attached_) curl_multi_remove_handle(multi_, easy_);
    }
    attached_transfer(const attached_transfer&) = delete;
    attached_transfer& operator=(const attached_transfer&) = delete;
    bool attached() const { return attached_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool attached_ = false;
};

CURLcode result_of(CURLM* multi, CURL* easy) {
    CURLcode result = CURLE_OK;
    int left = 0;
    // A transfer's own outcome arrives only as a message; curl_multi_perform's return code speaks
    // for the multi handle alone.
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    }
    return result;
}

}  // namespace

CURLcode perform_until_cancelled(CURL* easy, const std::atomic<bool>* cancelled) {
    const std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    // Declared after `multi` so that it is destroyed first: the easy handle must come off before
    // curl_multi_cleanup.
    const attached_transfer transfer(multi.get(), easy);
    if (!transfer.attached()) return CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) return result_of(multi.get(), easy);
        // Looked at after the completion test, so a transfer that finished in this pass keeps its
        // real result despite a late cancel.
        if (cancelled != nullptr && cancelled->load()) return CURLE_ABORTED_BY_CALLBACK;
        if (curl_multi_poll(multi.get(), nullptr, 0, cancel_look_ms, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
}

}  // namespace velloquin
