#pragma once
// Key `stream` of section [openai]: whether the final essay is asked for as a
// stream and shown while it is written.

#include <string>

#include "config/ini_reader.h"

namespace velloquin {

// Without the key, the essay is streamed.
inline constexpr bool default_stream = true;

// `true` or `false` (any case); absent or empty: default_stream. Throws
// config_error (see service_settings.h) for any other value.
bool read_stream_setting(const ini_document& ini, const std::string& config_path);

}  // namespace velloquin
