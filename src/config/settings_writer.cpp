#include "config/settings_writer.h"

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/output_file.h"
#include "config/config_error.h"
#include "config/ini_edit.h"
#include "config/ini_reader.h"
#include "config/setting_keys.h"

namespace velloquin {

namespace {

// What `text`, as the value of key `name` in the file at `path`, reads as:
// its text as the writer would write it; nothing when the reader refuses it.
std::optional<std::string> meaning_of(std::string_view name, const std::string& text, const std::string& path) {
    settings read = default_settings(path);
    try {
        set_setting(read, name, text);
    } catch (const config_error&) {
        return std::nullopt;
    }
    return setting_text(read, name);
}

// Throws config_error unless `wanted` is a value of key `name` that the
// reader takes and reads back as it is.
void check_writable(std::string_view name, const std::string& wanted, const std::string& path) {
    settings read = default_settings(path);
    set_setting(read, name, wanted);  // the reader's own message when it refuses the value
    if (setting_text(read, name) != wanted) {
        throw config_error("key " + std::string(name) + " in section [openai] of " + path +
                           " would not read back as written (blanks at either end, or a path it cannot name)");
    }
}

// The keys whose line must change or be added, with their new values.
std::vector<ini_value> changed_keys(const settings& value, const ini_document& ini, const std::string& path,
                                    const settings& defaults) {
    static const ini_section no_keys;
    const auto found = ini.find("openai");
    const ini_section& section = found == ini.end() ? no_keys : found->second;
    std::vector<ini_value> changes;
    for (const std::string_view name : setting_names()) {
        const std::string key(name);
        const std::string wanted = setting_text(value, name);
        const auto line = section.find(key);
        const bool same = line != section.end() ? meaning_of(name, line->second, path) == wanted
                                                : key != "api_key" && setting_text(defaults, name) == wanted;
        if (same) continue;
        check_writable(name, wanted, path);
        changes.push_back({key, wanted});
    }
    return changes;
}

std::string current_text(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) return {};
    return read_ini_file_text(path);
}

// The file's edit, written with `write_some`.
void write_edited(const settings& value, const std::string& path, const settings& unset, const write_call& write_some) {
    const std::string text = current_text(path);
    const std::vector<ini_value> changes = changed_keys(value, parse_ini_text(text, path), path, unset);
    if (changes.empty()) return;
    const std::string edited = with_ini_values(text, "openai", changes);
    const std::optional<mode_t> mode = value.service.api_key.empty() ? std::nullopt : std::optional<mode_t>(0600);
    write_file_atomically(path, edited, mode, write_some);
}

ssize_t system_write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

}  // namespace

void write_settings(const settings& value, const std::string& path) {
    write_edited(value, path, default_settings(path), system_write);
}

void write_settings(const settings& value, const std::string& path, const settings& unset) {
    write_edited(value, path, unset, system_write);
}

void write_settings(const settings& value, const std::string& path, const write_call& write_some) {
    write_edited(value, path, default_settings(path), write_some);
}

}  // namespace velloquin
