#include "config/stream_settings.h"

#include "base/text_helpers.h"
#include "config/service_settings.h"

namespace velloquin {

bool read_stream_setting(const ini_document& ini, const std::string& config_path) {
    const auto section = ini.find("openai");
    if (section == ini.end()) return default_stream;
    const auto key = section->second.find("stream");
    if (key == section->second.end()) return default_stream;
    const std::string value = lower_case(key->second);
    if (value.empty()) return default_stream;
    if (value == "false") return false;
    if (value == "true") return true;
    throw config_error("key stream in section [openai] of " + config_path + " must be true or false");
}

}  // namespace velloquin
