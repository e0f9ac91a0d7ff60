#include "config/settings.h"

#include <filesystem>
#include <system_error>

#include "config/config_error.h"
#include "config/figures_check_setting.h"
#include "config/setting_keys.h"
#include "config/stream_settings.h"

namespace velloquin {

namespace {

// Each part through its own reader, which throws its first fault.
void read_part(settings_part part, const ini_document& ini, const std::string& path, settings& value) {
    switch (part) {
        case settings_part::service: value.service = read_service_settings(ini, path); break;
        case settings_part::ceiling: value.ceiling = read_request_ceiling_settings(ini, path); break;
        case settings_part::essay: value.essay = read_essay_settings(ini, path); break;
        case settings_part::journal: value.journaling = read_journal_settings(ini, path); break;
        case settings_part::ocr: value.ocr = read_ocr_settings(ini, path); break;
        case settings_part::stream: value.stream = read_stream_setting(ini, path); break;
        case settings_part::figures: value.figures_check = read_figures_check_setting(ini, path); break;
    }
}

constexpr settings_part parts_in_order[] = {settings_part::service, settings_part::ceiling, settings_part::essay,
                                            settings_part::journal, settings_part::ocr,     settings_part::stream,
                                            settings_part::figures};

// Every key of section [openai] that passes its checks; one at fault keeps
// its default.
settings leniently_read(const ini_document& ini, const std::string& config_path) {
    settings value = default_settings(config_path);
    const auto section = ini.find("openai");
    if (section == ini.end()) return value;
    for (const std::string_view name : setting_names()) {
        const auto key = section->second.find(std::string(name));
        if (key == section->second.end()) continue;
        try {
            set_setting(value, name, key->second);
        } catch (const config_error&) {
            // Not this mode's part: the key keeps its default.
        }
    }
    return value;
}

settings settings_from_ini(const ini_document& ini, const std::string& config_path) {
    settings value = default_settings(config_path);
    for (const settings_part part : parts_in_order) read_part(part, ini, config_path, value);
    return value;
}

settings settings_from_ini(const ini_document& ini, const std::string& config_path, settings_part checked) {
    settings value = leniently_read(ini, config_path);
    read_part(checked, ini, config_path, value);
    return value;
}

}  // namespace

settings default_settings(const std::string& config_path) {
    settings value;
    value.config_path = config_path;
    value.service.config_path = config_path;
    return value;
}

settings read_settings(const std::string& config_path) {
    return settings_from_ini(read_ini_file(config_path), config_path);
}

bool no_config_file(const std::string& config_path) {
    std::error_code error;
    return std::filesystem::symlink_status(config_path, error).type() == std::filesystem::file_type::not_found;
}

settings read_settings_if_any(const std::string& config_path) {
    return no_config_file(config_path) ? default_settings(config_path) : read_settings(config_path);
}

settings read_settings(const std::string& config_path, settings_part checked) {
    return settings_from_ini(read_ini_file(config_path), config_path, checked);
}

}  // namespace velloquin
