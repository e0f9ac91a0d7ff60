#include "config/settings.h"

#include <filesystem>
#include <system_error>

#include "base/text_helpers.h"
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

// A key naming a folder or file (prompts, journal) relative to the system's
// file: made absolute, so that it names the same place under a user's file.
std::string as_in_defaults_file(const std::string& key, const std::string& text, const std::string& defaults_path) {
    if (key != "prompts" && key != "journal") return text;
    const std::string value(trimmed(text));
    const std::filesystem::path path(value);
    if (value.empty() || path.is_absolute() || lower_case(value) == "off") return text;
    return (std::filesystem::path(defaults_path).parent_path() / path).string();
}

// The system's keys of section [openai] that count under a user's file
// holding the keys `own`, each through the reader's check. A key the user's
// file holds is neither taken nor checked: the user's own always wins.
ini_section system_defaults(const std::string& defaults_path, const ini_section& own) {
    if (!has_system_defaults(defaults_path)) return {};
    const ini_document ini = read_ini_file(defaults_path);
    const auto section = ini.find("openai");
    if (section == ini.end()) return {};
    settings checked = default_settings(defaults_path);
    ini_section kept;
    for (const auto& [key, text] : section->second) {
        if (key == "api_key" || !is_setting_name(key) || own.count(key) > 0) continue;
        set_setting(checked, key, text);  // throws config_error naming the key and the file
        kept.emplace(key, as_in_defaults_file(key, text, defaults_path));
    }
    return kept;
}

// The user's document with the system's keys it lacks.
ini_document with_system_defaults(ini_document ini, const std::string& defaults_path) {
    static const ini_section no_keys;
    const auto found = ini.find("openai");
    const ini_section defaults = system_defaults(defaults_path, found == ini.end() ? no_keys : found->second);
    if (defaults.empty()) return ini;
    ini_section& own = ini["openai"];
    for (const auto& [key, text] : defaults) own.emplace(key, text);
    return ini;
}

}  // namespace

settings base_settings(const std::string& config_path, const ini_section& written, const std::string& defaults_path) {
    settings value = default_settings(config_path);
    for (const auto& [key, text] : system_defaults(defaults_path, written)) set_setting(value, key, text);
    return value;
}

settings default_settings(const std::string& config_path) {
    settings value;
    value.config_path = config_path;
    value.service.config_path = config_path;
    return value;
}

settings read_settings(const std::string& config_path, const std::string& defaults_path) {
    return settings_from_ini(with_system_defaults(read_ini_file(config_path), defaults_path), config_path);
}

bool no_config_file(const std::string& config_path) {
    std::error_code error;
    return std::filesystem::symlink_status(config_path, error).type() == std::filesystem::file_type::not_found;
}

bool has_system_defaults(const std::string& defaults_path) {
    return !defaults_path.empty() && !no_config_file(defaults_path);
}

settings read_settings_if_any(const std::string& config_path, const std::string& defaults_path) {
    return no_config_file(config_path) ? base_settings(config_path, {}, defaults_path)
                                       : read_settings(config_path, defaults_path);
}

settings read_settings_if_any(const std::string& config_path, settings_part checked, const std::string& defaults_path) {
    return no_config_file(config_path) ? base_settings(config_path, {}, defaults_path)
                                       : read_settings(config_path, checked, defaults_path);
}

settings read_settings(const std::string& config_path, settings_part checked, const std::string& defaults_path) {
    return settings_from_ini(with_system_defaults(read_ini_file(config_path), defaults_path), config_path, checked);
}

}  // namespace velloquin
