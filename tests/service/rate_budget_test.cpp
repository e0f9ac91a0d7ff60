// The pacer's bookkeeping with the time passed in: when a request may go
// after the service's headers, and how many may be out at once after 429s.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "service/rate_budget.h"

namespace velloquin {
namespace {

using std::chrono::milliseconds;
using kind = pacing_step::kind;

// An hour past the epoch, so no time in these cases is the epoch itself. Both now_ms and until_ms
// count from here and no real clock is read, which keeps the expected times exact.
const pacer_time start{std::chrono::hours(1)};

pacer_time at(long long ms) { return start + milliseconds(ms); }

// The budget headers of an answer, as read.
rate_limit_headers tokens_left(long long remaining, std::optional<long long> limit, std::optional<long long> reset_ms) {
    // The request fields stay unset, so only the token budget can hold a request back in the cases
    // that use this helper alone.
    rate_limit_headers read;
    read.remaining_tokens = remaining;
    read.limit_tokens = limit;
    // Dereferencing an empty optional is undefined, so the reset is converted only when the case
    // gives one. An unset reset is a case of its own, distinct from a reset of 0.
    if (reset_ms) read.reset_tokens = milliseconds(*reset_ms);
    return read;
}

// The counterpart for the requests budget, with the token fields left unset. 0 left of 60 with a
// reset in 60000 ms means one more request is covered every 1000 ms.
rate_limit_headers requests_left(long long remaining, long long limit, long long reset_ms) {
    rate_limit_headers read;
    read.remaining_requests = remaining;
    read.limit_requests = limit;
    read.reset_requests = milliseconds(reset_ms);
    return read;
}

// Works on its own copy of `tokens` and overwrites the three request fields, so anything `tokens`
// held there is lost and the token fields of `requests` are ignored.
rate_limit_headers both(rate_limit_headers tokens, const rate_limit_headers& requests) {
    tokens.remaining_requests = requests.remaining_requests;
    tokens.limit_requests = requests.limit_requests;
    tokens.reset_requests = requests.reset_requests;
    return tokens;
}

// A request of `tokens` sent and answered at `ms` with `headers`.
void answered_at(rate_budget& budget, long long ms, const rate_limit_headers& headers, long long tokens = 100) {
    // The send is evaluated before the answer is booked, so this request is never left out
    // afterwards. Requests the case sent earlier stay out, which is what the cases about other
    // requests still under way depend on.
    budget.answered(budget.send(tokens), at(ms), 200, headers);
}

// One question to the pacer: after `before` has run, may a request of `tokens` go at now_ms, and
// if not, what ends the wait?
struct step_case {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
    // digits and underscores; GoogleTest rejects other names.
    std::string name;
    std::function<void(rate_budget&)> before;  // what went out and came back
    long long now_ms;
    long long tokens;  // the cost of the request about to go
    kind expected;
    long long until_ms = 0;  // for hold_until
    // Wide enough that the token and request scenarios are decided by the budget and not by the
    // number out; even the one with a 429, which halves it, has nothing out when it asks.
    int most_at_once = 16;
    // How many may be out before the first answer arrives. 0 sets no such bound: with three out
    // and a width of 4, a fourth still goes.
    int opening = 0;
};

// GoogleTest finds this through the parameter's namespace. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const step_case& c, std::ostream* out) { *out << c.name; }

// Keeps no state: each case builds its own budget, so no figure or request out carries over from
// one to the next.
class next_step : public ::testing::TestWithParam<step_case> {};

// Asks the pacer once. The time is checked only for hold_until, since the other two answers depend
// on no moment the case could name.
TEST_P(next_step, holds_only_what_would_overdraw) {
    const step_case& c = GetParam();
    rate_budget budget(c.most_at_once, c.opening);
    c.before(budget);
    const pacing_step step = budget.next_step(at(c.now_ms), c.tokens);
    EXPECT_EQ(step.what, c.expected);
    if (c.expected == kind::hold_until) {
        // Measured from `start` and cast to whole milliseconds, so the comparison doesn't depend
        // on the clock's own unit. The cast cuts off any fraction of a millisecond.
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(step.until - start).count(), c.until_ms);
    }
}

// Many cases share one figure: 1000 of 40000 tokens left, whole again in 58500 ms. The missing
// 39000 over 58500 ms make 2 tokens every 3 ms, so each missing token costs 1.5 ms. A request of
// 2000 lacks 1000 and waits 1500 ms; other waits in the table follow from the same rate. Changing
// the limit, the remaining figure or the reset alone changes the rate and with it the expected
// times.
INSTANTIATE_TEST_SUITE_P(scenarios, next_step,
                         ::testing::
                             Values(step_case{"no_headers_nothing_held", [](rate_budget& b) { answered_at(b, 0, {}); },
                                              0, 1'000'000, kind::go},
                                    step_case{"before_any_answer_up_to_the_width",
                                              [](rate_budget& b) {
                                                  // No answer has told a budget yet, so the 150000
                                                  // tokens out don't matter; only the count does, and
                                                  // three is below the width of 4.
                                                  for (int i = 0; i < 3; ++i) b.send(50'000);
                                              },
                                              0, 50'000, kind::go, 0, 4},
                                    step_case{"as_many_out_as_allowed_waits_for_one_back",
                                              [](rate_budget& b) {
                                                  // Four out reach the width of 4. No refill can help
                                                  // here, so the step names no time and waits for one
                                                  // to come back.
                                                  for (int i = 0; i < 4; ++i) b.send(10);
                                              },
                                              0, 10, kind::wait_for_answer, 0, 4},
                                    step_case{"before_any_answer_no_more_than_the_opening",
                  [](rate_budget& b) {
                      // The width of 16 would allow twelve more, but until an answer comes the
                      // opening of 4 is the tighter bound.
                      for (int i = 0; i < 4; ++i) b.send(10);
                  },
                  0, 10, kind::wait_for_answer, 0, 16, 4},
        step_case{"after_the_first_answer_up_to_the_width",
                  [](rate_budget& b) {
                      std::vector<std::uint64_t> out;
                      for (int i = 0; i < 4; ++i) out.push_back(b.send(10));
                      // This one answer lifts the opening bound although it carries no budget
                      // headers. It also leaves three of the four out.
                      b.answered(out[0], at(0), 200, {});
                      // With these twelve, 15 are out, so the request asked about is the sixteenth
                      // and just fits the width.
                      for (int i = 0; i < 12; ++i) b.send(10);  // 15 out
                  },
                  0, 10, kind::go, 0, 16, 4},
        step_case{"enough_tokens_left",
                                              [](rate_budget& b) { answered_at(b, 0, tokens_left(5000, 40000, 6000)); },
                                              0, 5000, kind::go},
                                    // 40000 a minute refill 1000 tokens in 1.5 s: 39000 over the 58.5 s reset.
                                    step_case{
                                        "short_holds_until_the_refill_covers_it",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(1000, 40000, 58500)); }, 0,
                                        2000, kind::hold_until, 1500},
                                    step_case{
                                        "the_refill_since_the_answer_counts",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(1000, 40000, 58500)); },
                                        1500, 2000, kind::go},
                                    step_case{"a_request_sent_after_the_answered_one_is_taken_off",
                                              [](rate_budget& b) {
                                                  const auto first = b.send(100);
                                                  // Still out when the figure of 1000 arrives, so its
                                                  // 3000 count against that figure. The next request
                                                  // needs 2000 + 3000 - 1000 = 4000 more tokens, which
                                                  // take 6000 ms at 2 tokens every 3 ms.
                                                  b.send(3000);  // out when the first is answered, not in its figure
                                                  b.answered(first, at(0), 200, tokens_left(1000, 40000, 58500));
                                              },
                                              0, 2000, kind::hold_until, 6000},
                                    step_case{
                                        "a_request_sent_before_the_answered_one_is_taken_off_too",
                                        [](rate_budget& b) {
                                            // The order of leaving makes no difference to the sum:
                                            // 4000 tokens are missing and the hold is again 6000
                                            // ms. Leaving this request out of the sum could
                                            // overdraw the budget if the service counts it later.
                                            b.send(3000);  // still out: it may reach the service after the answered one
                                            answered_at(b, 0, tokens_left(1000, 40000, 58500));
                                        },
                                        0, 2000, kind::hold_until, 6000},
                                    step_case{"requests_budget_short",
                                              [](rate_budget& b) { answered_at(b, 0, requests_left(0, 60, 60000)); }, 0,
                                              10, kind::hold_until, 1000},
                                    step_case{"the_later_of_two_short_budgets",
                                              [](rate_budget& b) {
                                                  // Tokens are short until 1500 ms, requests only
                                                  // until 1000 ms. Both have to cover the request, so
                                                  // the earlier time would be too soon.
                                                  answered_at(b, 0,
                                                              both(tokens_left(1000, 40000, 58500),
                                                                   requests_left(0, 60, 60000)));
                                              },
                                              0, 2000, kind::hold_until, 1500},
                                    step_case{
                                        "more_than_the_whole_limit_holds_until_the_reset",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(1000, 40000, 58500)); }, 0,
                                        50'000, kind::hold_until, 58500},
                                    step_case{
                                        "more_than_the_whole_limit_goes_after_the_reset_with_nothing_out",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(1000, 40000, 58500)); },
                                        58500, 50'000, kind::go},
                                    step_case{"after_the_reset_requests_out_bring_a_newer_figure",
                                              [](rate_budget& b) {
                                                  // By 60000 ms the reset has passed and the budget
                                                  // counts as whole, 40000.
                                                  answered_at(b, 0, tokens_left(1000, 40000, 58500));
                                                  // Leaves 40000 - 39000 = 1000, too little for 2000.
                                                  // The refill is over, so there is no later time to
                                                  // hold until; only the answer to this request can
                                                  // bring a new figure.
                                                  b.send(39'000);
                                              },
                                              60000, 2000, kind::wait_for_answer},
                                    step_case{"the_refill_stops_at_the_limit",
                                              [](rate_budget& b) { answered_at(b, 0, tokens_left(0, 40000, 60000)); },
                                              3'600'000, 40'000, kind::go},
                                    step_case{
                                        "without_a_limit_held_until_the_reset",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(10, std::nullopt, 2500)); },
                                        0, 2000, kind::hold_until, 2500},
                                    step_case{
                                        "without_a_limit_anything_goes_after_the_reset",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(10, std::nullopt, 2500)); },
                                        2500, 1'000'000, kind::go},
                                    step_case{
                                        "without_a_reset_nothing_out_goes",
                                        [](rate_budget& b) { answered_at(b, 0, tokens_left(10, 40000, std::nullopt)); },
                                        0, 2000, kind::go},
                                    step_case{"without_a_reset_waits_for_a_request_out",
                                              [](rate_budget& b) {
                                                  // 10 tokens don't cover 2000, and without a reset
                                                  // there is no moment at which they would.
                                                  answered_at(b, 0, tokens_left(10, 40000, std::nullopt));
                                                  // Having a request out is what makes waiting
                                                  // possible, as its answer may tell more. In the case
                                                  // before, nothing is out, so a wait would have
                                                  // nothing to end it and the request goes.
                                                  b.send(100);
                                              },
                                              0, 2000, kind::wait_for_answer},
                                    step_case{"a_zero_reset_means_whole_now",
                                              [](rate_budget& b) { answered_at(b, 0, tokens_left(10, 40000, 0)); }, 0,
                                              2000, kind::go},
        step_case{"a_higher_figure_does_not_replace_a_lower_one",
                  [](rate_budget& b) {
                      // Sent first but answered last, so its headers arrive when a lower figure is
                      // already known.
                      const auto older = b.send(100);
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                      // Claims a whole budget, which would let 2000 go at once, yet the known 1000
                      // stays. The request is no longer out, so its 100 tokens aren't taken off
                      // either and the hold is 1500 ms, not 1650.
                      b.answered(older, at(0), 200, tokens_left(40000, 40000, 0));
                  },
                  0, 2000, kind::hold_until, 1500},
        // Sent together, the first reached the service last.
        step_case{"a_lower_figure_replaces_a_higher_one_whatever_the_order_they_left_in",
                  [](rate_budget& b) {
                      // Goes out first and is answered second, so a rule going by the order of
                      // sending would throw its figure away.
                      const auto first = b.send(100);
                      answered_at(b, 0, tokens_left(30000, 40000, 15000));
                      // 1000 is below the known 30000 and takes its place. Keeping the 30000 would
                      // let the request of 2000 go at once.
                      b.answered(first, at(0), 200, tokens_left(1000, 40000, 58500));
                  },
                  0, 2000, kind::hold_until, 1500},
        // 1000 refilled to 20500 halfway through the reset: the answer's 15000 is lower.
        step_case{"the_known_budget_counts_with_its_refill_until_the_answer",
                  [](rate_budget& b) {
                      // By 29250 ms this has gained 29250 * 2 / 3 = 19500 tokens, which makes the
                      // 20500 that the next figure is compared with.
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                      // Compared with the bare 1000, this 15000 would be the higher figure and be
                      // dropped, and the refilled 20500 would let 16000 go. Taken over, it lacks
                      // 1000, and 25000 over 37500 ms is the same rate, so the hold ends 1500 ms
                      // later.
                      answered_at(b, 29250, tokens_left(15000, 40000, 37500));
                  },
                  29250, 16000, kind::hold_until, 29250 + 1500},
                                    step_case{"headers_without_a_remaining_figure_keep_the_last",
                                              [](rate_budget& b) {
                                                  answered_at(b, 0, tokens_left(1000, 40000, 58500));
                                                  rate_limit_headers partial;
                                                  // A limit and a zero reset without a remaining
                                                  // figure must not pass for a whole budget; the 1000
                                                  // known before still stands.
                                                  partial.limit_tokens = 40000;
                                                  partial.reset_tokens = milliseconds(0);
                                                  // Sent after the last figure was told and answered
                                                  // without a new one, so its 100 tokens stay taken
                                                  // off: 2000 + 100 - 1000 = 1100 missing, or 1650 ms.
                                                  answered_at(b, 0, partial);  // its 100 tokens still taken off
                                              },
                                              0, 2000, kind::hold_until, 1650},
                                    step_case{"a_429s_headers_count_like_any_answer",
                                              [](rate_budget& b) {
                                                  // A refused request still tells the budget. The
                                                  // status also cuts the width, but with nothing out
                                                  // the tokens alone decide.
                                                  b.answered(b.send(100), at(0), 429, tokens_left(1000, 40000, 58500));
                                              },
                                              0, 2000, kind::hold_until, 1500},
        // 1000 + 30000 taken off: (31000 - 1000) / 39000 of the 58.5 s.
        step_case{"a_request_ended_without_answer_is_still_taken_off",
                  [](rate_budget& b) {
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                      // No longer out, yet the service may have counted it, so its cost stays off
                      // the budget until a later figure tells.
                      b.ended(b.send(30'000));
                  },
                  0, 1000, kind::hold_until, 45000},
        step_case{"an_answer_without_the_headers_is_still_taken_off",
                  [](rate_budget& b) {
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                      // The same sum as for a request ended without an answer: the figure from
                      // before doesn't include these 30000 tokens, and an answer without headers
                      // can't settle them.
                      answered_at(b, 0, {}, 30'000);  // a streamed answer whose headers were lost, say
                  },
                  0, 1000, kind::hold_until, 45000},
        step_case{"until_a_later_answer_tells_the_budget",
                  [](rate_budget& b) {
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                      b.ended(b.send(30'000));
                      // This figure came after the 30000 ended, so they are no longer taken off.
                      // The 1000 left exactly cover the request, and an exact fit goes.
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                  },
                  0, 1000, kind::go},
        // A service that tells what is left but not when it refills: the
        // earlier figure cannot have grown, so only a newer one can say more.
        step_case{"without_a_reset_a_higher_figure_replaces_a_lower_one",
                  [](rate_budget& b) {
                      answered_at(b, 0, tokens_left(100, 40000, std::nullopt));
                      // Without a reset on the earlier figure, the rule of keeping the lower one
                      // would leave the pacer at 100 however much later answers report.
                      answered_at(b, 5000, tokens_left(30000, 40000, std::nullopt));
                      // 30000 - 100 covers the 2000. Were the 100 from the first answer still in
                      // force, this request out would turn the result into wait_for_answer.
                      b.send(100);  // another still out: the old figure would wait for its answer
                  },
                  5000, 2000, kind::go},
        step_case{"with_nothing_out_an_untold_request_does_not_wait_for_an_answer",
                  [](rate_budget& b) {
                      answered_at(b, 0, tokens_left(1000, 40000, 58500));
                      // At the reset the budget is 40000 with these 30000 still taken off, so
                      // 20000 doesn't fit. Nothing is out to bring a newer figure, so the request
                      // goes instead of waiting for an answer that can't come.
                      b.ended(b.send(30'000));
                  },
                  58500, 20'000, kind::go}),
                         [](const auto& info) { return info.param.name; });

// A run of answers and the number allowed out at its end. An empty list checks the starting width.
struct width_case {
    std::string name;
    int most_at_once;
    std::vector<long> statuses;
    int expected_at_once;
};

void PrintTo(const width_case& c, std::ostream* out) { *out << c.name; }

class at_once : public ::testing::TestWithParam<width_case> {};

// Each status answers a request sent right before it; 0 sends a crowd of
// four at once, all refused with 429.
TEST_P(at_once, halves_on_429_and_steps_back_up) {
    const width_case& c = GetParam();
    // No answer here carries budget headers, so at_once() changes through the statuses alone.
    rate_budget budget(c.most_at_once);
    for (long status : c.statuses) {
        if (status == 0) {
            std::vector<std::uint64_t> crowd;
            // All four leave before any refusal is booked. That makes their 429s one event: the
            // width goes from 8 to 4, where four separate refusals would take it down to 1.
            for (int i = 0; i < 4; ++i) crowd.push_back(budget.send(100));
            for (auto request : crowd) budget.answered(request, at(0), 429, {});
        } else {
            // Sent and answered in one step, so each 429 in a list belongs to a request sent after
            // the previous cut and may cut again.
            budget.answered(budget.send(100), at(0), status, {});
        }
    }
    EXPECT_EQ(budget.at_once(), c.expected_at_once);
}

// Parentheses matter: braces would build a list of the two numbers instead of `count` copies of
// `status`.
std::vector<long> times(int count, long status) { return std::vector<long>(count, status); }

// Appends to its own copy of `a`, so calls can be nested and the statuses keep the order in which
// they are written.
std::vector<long> joined(std::vector<long> a, const std::vector<long>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 429 halves the width, rounding down and stopping at 1; ten answers in a row without a 429 add
// one, up to the configured number. In the case where the count starts again, two 429s bring 8 to
// 2, nine answers add nothing and the next 429 makes it 1. The last nine leave it there; had the
// earlier nine still counted, the width would be 2. A hundred answers after one cut would give 4 +
// 10, but stop at 8.
INSTANTIATE_TEST_SUITE_P(
    scenarios, at_once,
    ::testing::Values(width_case{"starts_at_the_configured_number", 8, {}, 8}, width_case{"a_429_halves", 8, {429}, 4},
                      width_case{"an_odd_number_halves_down", 5, {429}, 2},
                      width_case{"each_later_429_halves_again", 8, {429, 429}, 2},
                      width_case{"never_below_one", 8, times(6, 429), 1},
                      width_case{"a_crowd_sent_together_halves_once", 8, {0}, 4},
                      width_case{"ten_answers_in_a_row_add_one", 8, joined({429}, times(10, 200)), 5},
                      width_case{"nine_do_not", 8, joined({429}, times(9, 200)), 4},
                      width_case{"twenty_add_two", 8, joined({429}, times(20, 200)), 6},
                      width_case{"a_429_starts_the_count_again", 8,
                                 joined(joined(joined({429, 429}, times(9, 200)), {429}), times(9, 200)), 1},
                      width_case{"other_failures_count_as_answers_without_a_429", 8, joined({429}, times(10, 503)), 5},
                      width_case{"never_above_the_configured_number", 8, joined({429}, times(100, 200)), 8},
                      width_case{"answers_before_any_429_change_nothing", 3, times(30, 200), 3}),
    [](const auto& info) { return info.param.name; });

// A cut doesn't recall what is already out, so the number out can exceed the width. Nothing more
// goes until it has dropped below the new width, not just down to it.
TEST(rate_budget, requests_out_after_a_cut_wait_until_below_the_new_width) {
    rate_budget budget(4);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(budget.send(10));
    budget.answered(out[0], at(0), 429, {});  // 3 out, 2 allowed
    EXPECT_EQ(budget.next_step(at(0), 10).what, kind::wait_for_answer);
    // Ending without an answer frees a place as well, but 2 out still fill the width of 2.
    budget.ended(out[1]);  // 2 out
    EXPECT_EQ(budget.next_step(at(0), 10).what, kind::wait_for_answer);
    // One success is far from the ten that widen, so the width is still 2 and the next step can go
    // only because a single request is out.
    budget.answered(out[2], at(0), 200, {});  // 1 out
    EXPECT_EQ(budget.next_step(at(0), 10).what, kind::go);
}

}  // namespace
}  // namespace velloquin
