/*
 * Runs one blocking HTTP exchange with libcurl and returns the reply or throws a transport_error.
 * exchange prepares the handle, the headers and a transfer_state, configure connects them to the
 * callbacks, and perform_until_cancelled drives the transfer. The callbacks share that state: they
 * collect the reply, track bytes and times, and record why they stopped a transfer. Once it is
 * over, failure combines those records with libcurl's code to choose the message. An HTTP error
 * status is an ordinary reply here, not a failure.
 */
#include "service/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <system_error>

#include "base/loopback_address.h"
#include "base/text_helpers.h"
#include "base/url_host.h"
#include "service/cancellable_transfer.h"

namespace velloquin {

namespace {

// Answers larger than this are refused: no chat answer comes near it.
constexpr std::size_t max_body_bytes = 64u * 1024u * 1024u;

struct easy_deleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct slist_deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using easy_handle = std::unique_ptr<CURL, easy_deleter>;
using header_list = std::unique_ptr<curl_slist, slist_deleter>;

void initialize_curl_once() {
    // A local static is initialized once even when several threads arrive together. The result is
    // kept, so after a failed start later calls throw as well.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw transport_error(transport_failure::other,
                              std::string("could not initialize libcurl: ") + curl_easy_strerror(result));
    }
}

// libcurl's callbacks hold a pointer to this object, so it must stay in place until the transfer
// has ended.
struct transfer_state {
    http_reply reply;
    bool body_too_large = false;
    const transfer_limits* limits = nullptr;
    // Bytes moved: the request sent so far, the answer (headers and body)
    // received so far.
    curl_off_t request_size = 0;
    // The figure libcurl last reported, while `received` is added up by the header and body
    // callbacks.
    curl_off_t uploaded = 0;
    curl_off_t received = 0;
    // Silence watch: when a byte last moved in either direction.
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    // Rate watch: the stretch being measured, and the bytes moved when it began.
    std::chrono::steady_clock::time_point stretch_start = last_activity;
    curl_off_t moved_at_stretch_start = 0;
    // The phase moves_too_slowly saw last; a change starts a new stretch.
    bool receiving = false;
    bool stalled = false;
    bool too_slow = false;
    // The loopback check of a plain http:// request.
    bool plain_http = false;
    std::string refused_address;  // not empty: the request was stopped before it left
    bool sent = false;            // the request went out (or began to)
    const std::atomic<bool>* cancelled = nullptr;
    // The caller's view of the body as it arrives (see body_tap).
    const body_tap* on_body_bytes = nullptr;
    // Separates a stop by the tap from a body that is too large: both end in the same libcurl
    // code.
    bool tap_stopped = false;
    // What the tap threw: kept here, never let through libcurl, and thrown
    // again once the transfer is over.
    std::exception_ptr tap_exception;
    // Lets collect_body ask for the status while the transfer is still running.
    CURL* handle = nullptr;
};

// Once the request goes out and while the answer comes in, each stretch of
// slow_window must move slow_window_bytes. Between the two (the request sent,
// nothing received yet) only the silence bound applies: the service may take
// its time to compose an answer.
bool moves_too_slowly(transfer_state& state, std::chrono::steady_clock::time_point now) {
    if (!state.sent) return false;  // still connecting: the connect bound applies
    // A GET has a request_size of zero and so is not counted as sending.
    const bool sending = state.uploaded < state.request_size;
    const bool receiving = state.received > 0;
    const curl_off_t moved = state.uploaded + state.received;
    // While the service composes its answer neither side is active, so each call restarts the
    // stretch and the wait is not held against the rate. The first byte received changes the phase
    // and restarts it once more.
    if (receiving != state.receiving || !(sending || receiving)) {
        state.receiving = receiving;  // a new phase: measure it from here
        state.stretch_start = now;
        state.moved_at_stretch_start = moved;
        return false;
    }
    if (now - state.stretch_start < state.limits->slow_window) return false;
    // Were the window 30 s and the minimum 3000 bytes, 2999 bytes after 30 s would end the
    // transfer, while 3000 would open the next stretch from the current count.
    if (moved - state.moved_at_stretch_start < static_cast<curl_off_t>(state.limits->slow_window_bytes)) return true;
    state.stretch_start = now;
    state.moved_at_stretch_start = moved;
    return false;
}

// Called by libcurl at least about once a second, also while nothing moves.
int watch_transfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    // Only the uploaded count is taken from libcurl's arguments; received bytes reach the state
    // through note_received.
    auto& state = *static_cast<transfer_state*>(user);
    // A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK. Cancellation sets no
    // flag, which is how failure tells it from the other stops.
    if (state.cancelled != nullptr && state.cancelled->load()) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (uploaded != state.uploaded) {
        state.uploaded = uploaded;
        state.last_activity = now;
    }
    // The rate comes before the silence check, so a transfer that breaks both bounds is reported
    // as too slow.
    if (moves_too_slowly(state, now)) {
        state.too_slow = true;
        return 1;
    }
    // The silence clock starts when the state is created, and progress in either direction resets
    // it. It is the bound that covers the wait for a first byte.
    if (now - state.last_activity >= state.limits->stall) {
        state.stalled = true;
        return 1;
    }
    return 0;
}

void note_received(transfer_state& state, std::size_t bytes) {
    state.received += static_cast<curl_off_t>(bytes);
    state.last_activity = std::chrono::steady_clock::now();
}

// Called once the connection stands, before a byte of the request is sent.
int check_connected_address(void* user, char* primary_ip, char*, int, int) {
    // Judges the address actually connected to, because a host name alone does not tell where it
    // resolves.
    auto& state = *static_cast<transfer_state*>(user);
    std::string address = primary_ip != nullptr ? primary_ip : "";
    // The caller may supply a function that replaces the address before it is judged.
    if (state.limits->seen_address) address = state.limits->seen_address(address);
    if (state.plain_http && !is_loopback_address(address)) {
        // Must not stay empty: failure recognizes this stop by a non-empty refused_address and
        // would otherwise report a cancellation.
        state.refused_address = address.empty() ? std::string("an unknown address") : address;
        return CURL_PREREQFUNC_ABORT;
    }
    state.sent = true;
    // Restarts the stretch, so time spent connecting does not count against the rate.
    state.stretch_start = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<transfer_state*>(user);
    const std::size_t bytes = size * count;
    // Checked before appending, so the stored body stays within the limit; exactly 64 MB is still
    // accepted. Returning a count other than the one given makes libcurl stop with
    // CURLE_WRITE_ERROR.
    if (state.reply.body.size() + bytes > max_body_bytes) {
        state.body_too_large = true;
        return 0;
    }
    state.reply.body.append(data, bytes);
    note_received(state, bytes);
    if (state.on_body_bytes != nullptr && *state.on_body_bytes) {
        // The tap is handed the reply so far, with this piece already appended. Its status has to
        // be fetched now, since exchange fills it in only after the transfer.
        curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &state.reply.status);
        // Starts as false so that a tap that throws also stops the transfer.
        bool go_on = false;
        try {
            go_on = (*state.on_body_bytes)(state.reply, std::string_view(data, bytes));
        } catch (...) {
            // An exception must not unwind through libcurl's C code, so it waits here for
            // exchange.
            state.tap_exception = std::current_exception();
        }
        if (!go_on) {
            state.tap_stopped = true;
            return 0;
        }
    }
    return bytes;
}

std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<transfer_state*>(user);
    auto& headers = state.reply.headers;
    const std::size_t bytes = size * count;
    note_received(state, bytes);
    const std::string_view line(data, bytes);
    // Dropping the earlier headers leaves only those of the final response in the reply.
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new response begins (after "100 Continue", say)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits, so a value may contain more of them. Names are stored in
        // lower case for lookup, and a repeated header replaces the earlier value. Lines without a
        // colon, such as the blank one at the end, are counted as received but not stored.
        headers[lower_case(trimmed(line.substr(0, colon)))] = std::string(trimmed(line.substr(colon + 1)));
    }
    return bytes;
}

// `body` null: a GET.
void configure(CURL* curl, const std::string& url, const curl_slist* headers, const std::string* body,
               const transfer_limits& limits, transfer_state& state, char* error_buffer) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as a plain 3xx reply, and the request's headers are not carried to
    // another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (body != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so the string must outlive the transfer. The explicit
        // size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    // Kept as a pointer, so the caller's limits must also last until the transfer ends.
    state.limits = &limits;
    state.request_size = body != nullptr ? static_cast<curl_off_t>(body->size()) : 0;
    state.plain_http = lower_case(url.substr(0, 7)) == "http://";
    if (state.plain_http) {
        // The key would cross the proxy's network in clear text.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        // The empty proxy above also overrides proxy settings from the environment. Through a
        // proxy, the address check would see the proxy's address and not the server's.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, check_connected_address);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &state);
    // Progress calls are off by default; without this line watch_transfer would not run, and
    // neither the silence nor the rate bound would apply.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
}

std::string os_error_text(CURL* curl) {
    long os_errno = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
    // Zero means libcurl recorded no system error, for which there is no useful text.
    if (os_errno == 0) return "no connection could be made";
    return std::generic_category().message(static_cast<int>(os_errno));
}

transport_error timeout_error(CURL* curl, const std::string& host, const transfer_limits& limits) {
    curl_off_t connect_time = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connect_time);
    // A connect time of zero means no connection was made, so the connect bound is named;
    // otherwise the total one is.
    if (connect_time == 0) {
        return {transport_failure::connect, "could not connect to " + host + " within " + seconds_text(limits.connect)};
    }
    return {transport_failure::timeout, "no complete answer from " + host + " within " + seconds_text(limits.total)};
}

transport_error stall_error(const std::string& host, const transfer_limits& limits, const transfer_state& state) {
    if (state.too_slow) {
        return {transport_failure::timeout, "fewer than " + std::to_string(limits.slow_window_bytes) +
                                                " bytes moved to or from " + host + " in " +
                                                seconds_text(limits.slow_window) + ", so the request was abandoned"};
    }
    return {transport_failure::timeout,
            host + " sent nothing for " + seconds_text(limits.stall) + ", so the request was abandoned"};
}

transport_error refused_address_error(const std::string& host, const transfer_state& state) {
    return {transport_failure::other, host + " is at " + state.refused_address +
                                          ", which is not this machine; plain http:// goes only to a server on this "
                                          "machine, so nothing was sent"};
}

transport_error failure(CURLcode code, CURL* curl, const std::string& host, const transfer_limits& limits,
                        const transfer_state& state, const char* error_buffer) {
    // libcurl may leave the buffer empty, and then its general text for the code serves.
    const std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return {transport_failure::connect, "could not resolve the host name " + host};
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {transport_failure::connect, "could not find the proxy for " + host + ": " + detail};
        case CURLE_COULDNT_CONNECT:
            return {transport_failure::connect, "could not connect to " + host + ": " + os_error_text(curl)};
        case CURLE_SSL_CONNECT_ERROR:
            return {transport_failure::connect, "secure connection to " + host + " failed: " + detail};
        case CURLE_SSL_CACERT_BADFILE:  // a minimal system without the certificate authorities' bundle
            return {transport_failure::other,
                    "secure connection to " + host + " failed: " + detail + "; install the package ca-certificates"};
        case CURLE_OPERATION_TIMEDOUT: return timeout_error(curl, host, limits);
        case CURLE_ABORTED_BY_CALLBACK:
            // Three different stops share this code. The recorded address and flags identify the
            // first two, and what remains is a cancellation.
            if (!state.refused_address.empty()) return refused_address_error(host, state);
            if (state.stalled || state.too_slow) return stall_error(host, limits, state);
            return {transport_failure::cancelled, "the request to " + host + " was cancelled"};
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return {transport_failure::dropped,
                    "the connection to " + host + " was closed before the answer was complete"};
        case CURLE_WRITE_ERROR:
            // With neither flag set, the write error falls through to the general message at the
            // end.
            if (state.tap_stopped) return {transport_failure::other, "the answer from " + host + " was abandoned"};
            if (state.body_too_large) {
                return {transport_failure::other, "the answer from " + host + " is larger than " +
                                                      std::to_string(max_body_bytes / (1024 * 1024)) + " MB"};
            }
            break;
        default: break;
    }
    return {transport_failure::other, "request to " + host + " failed: " + detail};
}

// One exchange: a POST of `body`, or a GET when `body` is null.
http_reply exchange(const std::string& url, const std::vector<std::string>& header_lines, const std::string* body,
                    const transfer_limits& limits, const std::atomic<bool>* cancelled, const body_tap& on_body_bytes) {
    // Must come before curl_easy_init, so that global setup is done under the guard above.
    initialize_curl_once();
    const std::string host = url_host(url);
    easy_handle curl(curl_easy_init());
    if (!curl) throw transport_error(transport_failure::other, "could not start a request to " + host);

    header_list headers;
    for (const auto& line : header_lines) {
        // On failure the old list is untouched and still owned by `headers`. On success the result
        // usually is the same head pointer, so it has to be released before reset; otherwise reset
        // would free the list just extended.
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr) throw transport_error(transport_failure::other, "out of memory");
        (void)headers.release();
        headers.reset(extended);
    }
    // No "Expect: 100-continue" round trip before the body.
    if (curl_slist* extended = curl_slist_append(headers.get(), "Expect:")) {
        (void)headers.release();
        // A failed append is let pass here, unlike above, as this header only saves a round trip.
        headers.reset(extended);
    }

    transfer_state state;
    state.cancelled = cancelled;
    state.on_body_bytes = &on_body_bytes;
    state.handle = curl.get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    configure(curl.get(), url, headers.get(), body, limits, state, error_buffer);
    const CURLcode code = perform_until_cancelled(curl.get(), cancelled);
    // Comes before the code is examined, because a throwing tap also leaves a write error that
    // would hide the real cause.
    if (state.tap_exception) std::rethrow_exception(state.tap_exception);
    if (code != CURLE_OK) {
        transport_error error = failure(code, curl.get(), host, limits, state, error_buffer);
        // Tells the caller whether the request may already have reached the service when it
        // failed.
        error.sent = state.sent;
        throw error;
    }
    // Needed even with a tap: a reply without a body does not pass through collect_body.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &state.reply.status);
    // A member is not moved implicitly on return; without std::move a body of many megabytes would
    // be copied.
    return std::move(state.reply);
}

}  // namespace

http_reply http_post(const std::string& url, const std::vector<std::string>& header_lines, const std::string& body,
                     const transfer_limits& limits, const std::atomic<bool>* cancelled, const body_tap& on_body_bytes) {
    // The body is passed by address, which is enough because exchange returns only after the
    // transfer.
    return exchange(url, header_lines, &body, limits, cancelled, on_body_bytes);
}

http_reply http_get(const std::string& url, const std::vector<std::string>& header_lines, const transfer_limits& limits,
                    const std::atomic<bool>* cancelled) {
    // The null body selects GET. The empty tap lives until the call returns, and collect_body
    // skips it.
    return exchange(url, header_lines, nullptr, limits, cancelled, {});
}

}  // namespace velloquin
