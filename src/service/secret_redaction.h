#pragma once
// Keeping secrets out of messages. Redaction comes first, before a message
// is cut, collapsed or escaped, so that no secret is ever shown in part.

#include <string>
#include <vector>

#include "config/service_settings.h"

namespace velloquin {

// What no message may show: the API key and the password in base_url, when it
// holds one. Values too short to be worth hiding are left out.
std::vector<std::string> secrets_of(const service_settings& settings);

// `message` with every occurrence of each of `secrets` replaced by "[redacted]".
std::string without_secrets(std::string message, const std::vector<std::string>& secrets);

}  // namespace velloquin
