#pragma once
// Whether the configured key is there at all: an api_key that is empty or
// only blanks authenticates nothing, so nothing is sent with it.

#include <optional>
#include <string>

#include "config/service_settings.h"

namespace velloquin {

// `api_key is empty in "<config path>"`, or nothing when there is a key.
std::optional<std::string> missing_api_key(const service_settings& settings);

}  // namespace velloquin
