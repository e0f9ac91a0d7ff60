#pragma once
// The JSON readers shared by whole answers and streamed ones. Used inside the
// service library only.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "service/chat_answer.h"

namespace velloquin {

// The parsed body, or a discarded value when it is not JSON. Never throws.
nlohmann::json parse_or_discard(std::string_view body);

// The string field `name` of `object`; empty when missing or not a string.
std::string string_field(const nlohmann::json& object, const char* name);

// The answer's `usage`, when both token counts are believable.
chat_usage read_usage(const nlohmann::json& answer);

// "the first choice has no text content", and why when the answer said so
// (holding none of `secrets`).
std::string missing_content_reason(const std::string& refusal, const std::string& finish_reason,
                                   const std::vector<std::string>& secrets);

}  // namespace velloquin
