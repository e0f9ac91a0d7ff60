#pragma once
// A made-up essay streamed by the fake service the way the service streams:
// one token per event, one event per write.

#include <chrono>
#include <string>
#include <vector>

#include "support/fake_service.h"

namespace velloquin::bench {

// `count` one-word tokens, each with the space before it.
std::vector<std::string> essay_tokens(std::size_t count);

std::string joined(const std::vector<std::string>& pieces);

// Whether `request` is the final request (the one asking for the essay).
bool asks_for_the_essay(const velloquin::testing::recorded_request& request);

// The events of `pieces` (usage included, then "data: [DONE]"), one event
// per write: the first after `first_pause`, the others `pause` apart. The
// role event goes out with the first text event, in write 0.
velloquin::testing::fake_reply event_per_write(const std::vector<std::string>& pieces,
                                               std::chrono::milliseconds first_pause, std::chrono::milliseconds pause);

}  // namespace velloquin::bench
