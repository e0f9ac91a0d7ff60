#pragma once
// Streamed answers of the fake service, shaped like the service's own
// server-sent events ("object": "chat.completion.chunk").

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "support/fake_service.h"

namespace velloquin::testing {

// One event "data: <json>\n\n" whose first choice's delta holds `content`.
std::string content_event(const std::string& content);

// The events of a whole streamed answer: the role, one event per piece of
// `contents`, the finish_reason, the usage (when `usage`), "data: [DONE]".
std::string answer_events(const std::vector<std::string>& contents, int prompt_tokens = 10, int completion_tokens = 5,
                          bool usage = true);

// `bytes` as a streamed reply (text/event-stream), cut into pieces of the
// given sizes (the last size repeats; none: one piece), each sent after `delay`.
fake_reply streamed_reply(const std::string& bytes, const std::vector<std::size_t>& sizes = {},
                          std::chrono::milliseconds delay = std::chrono::milliseconds(0));

}  // namespace velloquin::testing
