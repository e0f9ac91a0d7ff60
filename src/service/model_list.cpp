#include "service/model_list.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "service/chat_answer.h"
#include "service/retry_policy.h"

namespace velloquin {

namespace {

constexpr const char* operation = "model list";

// Parts of a name that mark a model no chat request can use.
constexpr std::array<std::string_view, 16> not_chat_marks = {
    "embed",      "whisper", "tts",     "dall-e",  "moderation", "image", "realtime",     "audio",
    "transcribe", "search",  "davinci", "babbage", "instruct",   "sora",  "computer-use", "rerank"};

bool is_chat_model(const std::string& id) {
    const std::string name = lower_case(id);
    return std::none_of(not_chat_marks.begin(), not_chat_marks.end(),
                        [&name](std::string_view mark) { return name.find(mark) != std::string::npos; });
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A snapshot: the name ends in -YYYY-MM-DD or -MMDD.
bool is_dated(std::string_view id) {
    if (id.size() > 11 && id[id.size() - 11] == '-' && id[id.size() - 6] == '-' && id[id.size() - 3] == '-') {
        const std::string_view date = id.substr(id.size() - 10);
        return all_digits(date.substr(0, 4)) && all_digits(date.substr(5, 2)) && all_digits(date.substr(8, 2));
    }
    return id.size() > 5 && id[id.size() - 5] == '-' && all_digits(id.substr(id.size() - 4));
}

int offer_rank(const std::string& id) {
    if (!is_chat_model(id)) return 2;
    return is_dated(id) ? 1 : 0;
}

std::vector<std::string> credential_lines(const service_settings& settings) {
    std::vector<std::string> lines = {"Authorization: Bearer " + settings.api_key};
    if (!settings.organization.empty()) lines.push_back("OpenAI-Organization: " + settings.organization);
    return lines;
}

// Waits in steps of at most 100 ms, ending early once `cancelled` turns true.
void pause(const client_hooks& hooks, std::chrono::milliseconds wait, const std::atomic<bool>* cancelled) {
    constexpr std::chrono::milliseconds step{100};
    while (wait.count() > 0 && !(cancelled != nullptr && cancelled->load())) {
        const auto slice = cancelled == nullptr ? wait : std::min(wait, step);
        hooks.sleep(slice);
        wait -= slice;
    }
}

// The reply of the first attempt that is not worth retrying, or of the last.
http_reply fetch_list(const chat_client& client, const std::string& url, const request_observer& observer,
                      const std::atomic<bool>* cancelled) {
    const client_hooks& hooks = client.hooks();
    const auto headers = credential_lines(client.settings());
    for (int retries = 0;; ++retries) {
        const failure_context context{operation, "", url, retries + 1};
        std::string reason;
        std::chrono::milliseconds wait{0};
        try {
            if (cancelled != nullptr && cancelled->load()) throw run_cancelled();
            http_reply reply = http_get(url, headers, hooks.limits, cancelled);
            const bool retryable = is_retryable_reply(reply.status, reply.headers) &&
                                   !(reply.status == 429 && is_out_of_quota(parse_service_error(reply.body)));
            if (!retryable || retries >= max_retries) return reply;
            reason = reply.status == 429 ? "rate limited" : "HTTP " + std::to_string(reply.status);
            wait = requested_retry_wait(reply.headers, std::chrono::system_clock::now())
                       .value_or(backoff_wait(retries, hooks.jitter()));
        } catch (const transport_error& error) {
            if (error.kind == transport_failure::cancelled) throw run_cancelled();
            if (error.kind == transport_failure::other || retries >= max_retries) {
                throw run_error(
                    without_secret(transport_failure_line(context, error.what()), client.settings().api_key));
            }
            reason = "connection failed";
            wait = backoff_wait(retries, hooks.jitter());
        }
        notify(observer.retrying, retry_notice{operation, reason, wait, retries + 1, max_retries});
        pause(hooks, wait, cancelled);
    }
}

}  // namespace

std::string models_url(const std::string& base_url) {
    const auto end = base_url.find_last_not_of('/');
    return (end == std::string::npos ? std::string() : base_url.substr(0, end + 1)) + "/models";
}

std::vector<std::string> parse_model_list(std::string_view body) {
    const auto list = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (list.is_discarded())
        throw answer_error("the answer is not JSON (it begins \"" + body_excerpt(body, 60) + "\")");
    const auto data = list.is_object() ? list.find("data") : list.end();
    if (!list.is_object() || data == list.end() || !data->is_array()) {
        throw answer_error("the answer is not a list of models");
    }
    std::vector<std::string> ids;
    for (const auto& model : *data) {
        const auto id = model.is_object() ? model.find("id") : model.end();
        if (model.is_object() && id != model.end() && id->is_string()) ids.push_back(id->get<std::string>());
    }
    return ids;
}

std::vector<std::string> list_models(const chat_client& client, const request_observer& observer,
                                     const std::atomic<bool>* cancelled) {
    const std::string url = models_url(client.settings().base_url);
    const http_reply reply = fetch_list(client, url, observer, cancelled);
    const failure_context context{operation, "", url, 1};
    const auto redacted = [&client](const std::string& line) {
        return without_secret(line, client.settings().api_key);
    };
    if (reply.status < 200 || reply.status >= 300) {
        throw run_error(redacted(http_failure_line(context, client.settings(), reply.status, reply.body)));
    }
    try {
        return parse_model_list(reply.body);
    } catch (const answer_error& error) {
        throw run_error(redacted(answer_failure_line(context, reply.status, error.what())));
    }
}

std::vector<std::string> models_to_offer(std::vector<std::string> ids, std::size_t count) {
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        const int rank_a = offer_rank(a);
        const int rank_b = offer_rank(b);
        return rank_a != rank_b ? rank_a < rank_b : a < b;
    });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > count) ids.resize(count);
    return ids;
}

std::string describe_offer(const std::vector<std::string>& ids) {
    const std::vector<std::string> offered = models_to_offer(ids);
    std::string text;
    for (const std::string& id : offered) text += (text.empty() ? "" : ", ") + body_excerpt(id, 80);
    const std::set<std::string> distinct(ids.begin(), ids.end());
    if (distinct.size() > offered.size()) text += ", \xE2\x80\xA6";  // "…"
    return text;
}

std::string line_with_offered_models(const chat_client& client, const failure_context& context, long status,
                                     std::string_view body, const request_observer& observer,
                                     const std::atomic<bool>* cancelled) {
    std::string offer;
    try {
        offer = describe_offer(list_models(client, observer, cancelled));
    } catch (const run_cancelled&) {
        throw;
    } catch (const run_error&) {
        return {};  // the caller's line stands
    }
    if (offer.empty()) return {};
    return without_secret(offered_models_line(context, client.settings(), status, body, offer),
                          client.settings().api_key);
}

}  // namespace velloquin
