/*
 * Reads the stream switch by handing its key, words and default to read_switch_setting.
 */
#include "config/stream_settings.h"

#include "config/switch_setting.h"

namespace velloquin {

bool read_stream_setting(const ini_document& ini, const std::string& config_path) {
    return read_switch_setting(ini, "stream", true_or_false, default_stream, config_path);
}

}  // namespace velloquin
