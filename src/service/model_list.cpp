/*
 * Fetches the service's model list, takes the ids out of it and turns them into a short offer for
 * an error line. line_with_offered_models drives the chain: list_models sends the GET and hands
 * the body to parse_model_list, then describe_offer ranks and cuts the ids through
 * models_to_offer. Failures travel up as exceptions until line_with_offered_models, which lets a
 * cancellation pass and turns a run_error into an empty string. Nothing is kept between calls.
 */
#include "service/model_list.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "service/chat_answer.h"

namespace velloquin {

namespace {

constexpr const char* operation = "model list";
constexpr std::string_view models_path = "models";

// Parts of a name that mark a model no chat request can use.
constexpr std::array<std::string_view, 16> not_chat_marks = {
    "embed",      "whisper", "tts",     "dall-e",  "moderation", "image", "realtime",     "audio",
    "transcribe", "search",  "davinci", "babbage", "instruct",   "sora",  "computer-use", "rerank"};

// A mark counts anywhere in the lowered name, not only as a whole word, so marks must be written
// in lower case to match at all.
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
    // The suffix with its leading dash takes 11 characters; asking for more than 11 keeps the
    // unsigned subtractions from wrapping and a name in front. In "m-2024-08-06" (12 long) the
    // dashes are at 1, 6 and 9.
    if (id.size() > 11 && id[id.size() - 11] == '-' && id[id.size() - 6] == '-' && id[id.size() - 3] == '-') {
        const std::string_view date = id.substr(id.size() - 10);
        return all_digits(date.substr(0, 4)) && all_digits(date.substr(5, 2)) && all_digits(date.substr(8, 2));
    }
    return id.size() > 5 && id[id.size() - 5] == '-' && all_digits(id.substr(id.size() - 4));
}

// What a server without a model list answers GET /models with.
bool lists_no_models(long status) { return status == 404 || status == 405 || status == 501; }

// Lower ranks sort first: 0 for an undated chat model, 1 for a dated one, 2 for the rest, dated or
// not.
int offer_rank(const std::string& id) {
    if (!is_chat_model(id)) return 2;
    return is_dated(id) ? 1 : 0;
}

}  // namespace

std::string models_url(const std::string& base_url) { return service_url(base_url, models_path); }

std::vector<std::string> parse_model_list(std::string_view body, const std::vector<std::string>& secrets) {
    const auto list = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (list.is_discarded()) throw answer_error(not_json_problem(body, secrets));
    const auto data = list.is_object() ? list.find("data") : list.end();
    if (!list.is_object() || data == list.end() || !data->is_array()) {
        throw answer_error("the answer is not a list of models");
    }
    std::vector<std::string> ids;
    // Entries without a string id are skipped, not treated as an error: {"data": [{"id": "a"},
    // {"id": 7}, "b"]} gives just "a". Duplicates stay, and an empty array gives an empty result.
    for (const auto& model : *data) {
        const auto id = model.is_object() ? model.find("id") : model.end();
        if (model.is_object() && id != model.end() && id->is_string()) ids.push_back(id->get<std::string>());
    }
    return ids;
}

std::vector<std::string> list_models(const service_exchange& exchange, const request_observer& observer,
                                     const std::atomic<bool>* cancelled) {
    // A copy, so that clearing `sent` leaves the caller's observer as it was.
    request_observer listing = observer;
    listing.sent = nullptr;
    exchange_request request{operation, std::string(models_path)};
    request.read_as_answer = lists_no_models;
    const http_reply reply = exchange.send(request, listing, cancelled);
    if (lists_no_models(reply.status)) {
        const failure_context context{operation, "", models_url(exchange.settings().base_url)};
        throw no_model_list(
            exchange.redacted(no_model_list_line(context, exchange.settings(), reply.status, reply.body)));
    }
    try {
        return parse_model_list(reply.body, exchange.secrets());
    } catch (const answer_error& error) {
        // Becomes a run_error so that line_with_offered_models, which does not catch answer_error,
        // can fall back on the caller's line.
        throw run_error(exchange.redacted(answer_failure_line({operation}, reply.status, error.what())));
    }
}

std::vector<std::string> models_to_offer(std::vector<std::string> ids, std::size_t count) {
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        const int rank_a = offer_rank(a);
        const int rank_b = offer_rank(b);
        return rank_a != rank_b ? rank_a < rank_b : a < b;
    });
    // unique drops only neighbours, so it relies on the sort having put equal ids together.
    // Cutting comes last, so duplicates use up no places: "b-0613", "a-embed", "b", "b" with a
    // count of 2 gives "b", "b-0613".
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > count) ids.resize(count);
    return ids;
}

std::string describe_offer(const std::vector<std::string>& ids) {
    const std::vector<std::string> offered = models_to_offer(ids);
    std::string text;
    for (const std::string& id : offered) text += (text.empty() ? "" : ", ") + body_excerpt(id, 80);
    // Compares distinct ids because the offer has lost its duplicates: "a", "a" must not end in an
    // ellipsis, while 13 different ids, cut to 12, must.
    const std::set<std::string> distinct(ids.begin(), ids.end());
    if (distinct.size() > offered.size()) text += ", \xE2\x80\xA6";  // "…"
    return text;
}

std::string line_with_offered_models(const service_exchange& exchange, const failure_context& context, long status,
                                     std::string_view body, const request_observer& observer,
                                     const std::atomic<bool>* cancelled) {
    std::string offer;
    try {
        offer = describe_offer(list_models(exchange, observer, cancelled));
    } catch (const run_cancelled&) {
        // Must stay ahead of the run_error handler, so that a cancelled run ends instead of
        // passing for an unreadable list.
        throw;
    } catch (const run_error&) {
        return {};  // the caller's line stands
    }
    if (offer.empty()) return {};
    return exchange.redacted(offered_models_line(context, exchange.settings(), status, body, offer));
}

}  // namespace velloquin
