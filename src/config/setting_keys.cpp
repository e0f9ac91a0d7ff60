/*
 * Turns settings into text and back one key at a time, through a single table that pairs each
 * key's name with its part, a function giving its text and a function taking it from a parsed
 * document. Lookups by name ignore case and meet in one search of that table, which throws
 * config_error for an unknown name. Setting a key puts its text into a document of its own, runs
 * the part's reader over it and moves the result into the caller's value once nothing has thrown.
 * The table's order is also the order of setting_names().
 */
#include "config/setting_keys.h"

#include <algorithm>
#include <filesystem>

#include "base/text_helpers.h"
#include "config/config_error.h"
#include "config/figures_check_setting.h"
#include "config/stream_settings.h"

namespace velloquin {

namespace {

namespace fs = std::filesystem;

// One key: its text in a value, and how its part's reader takes it into a
// value (the reader reads the whole part; only this key's field is kept).
struct setting_key {
    // Must be lower case: the lookup lowers the caller's name and then compares exactly, so a
    // capital here would make the key impossible to find.
    std::string_view name;
    settings_part part;
    std::string (*text)(const settings& value);
    // Copies out just its own field, because set_setting hands the reader a document without the
    // part's other keys. Their fields come back as defaults, and assigning the whole part would
    // reset, say, base_url while setting chunk_model.
    void (*take)(const ini_document& ini, const std::string& config_path, settings& value);
};

std::string on_off(bool on) { return on ? "on" : "off"; }
std::string true_false(bool yes) { return yes ? "true" : "false"; }

// A folder or file the reader took from beside config.ini, written so that it
// reads back the same: relative to config.ini's folder when it lies there.
std::string text_beside(const std::string& config_path, const std::string& held) {
    // Empty for a bare "config.ini"; the held path is then returned as it is.
    const fs::path folder = fs::path(config_path).parent_path();
    const fs::path path(held);
    if (folder.empty() || held.empty()) return held;
    auto in_folder = folder.begin();
    auto in_path = path.begin();
    // Compares whole path components, not characters, so /srv/app is no prefix of /srv/apps. With
    // /home/u/config.ini and /home/u/prompts/de the walk stops after "u", and prompts/de is left
    // over.
    for (; in_folder != folder.end() && in_path != path.end() && *in_folder == *in_path; ++in_folder, ++in_path) {}
    // The first test means the path lies outside the folder, the second that nothing follows the
    // shared components; neither leaves a relative part to write.
    if (in_folder != folder.end() || in_path == path.end()) return held;
    fs::path rest;
    for (; in_path != path.end(); ++in_path) rest /= *in_path;
    // Joins the rest to the folder again to prove that it reads back the same. A held
    // /cfg//prompts beside /cfg/config.ini leaves prompts, which joins to /cfg/prompts, a
    // different text, so the full path is kept.
    if (rest.empty() || (folder / rest).string() != held) return held;
    return rest.string();
}

std::string journal_text(const settings& value) {
    // The word "off" takes the place of the path in this key, so a path still held while
    // journaling is off does not show.
    if (value.journaling.off) return "off";
    return text_beside(value.config_path, value.journaling.path);
}

// Built at the first call and kept until the program ends, so the references and views handed out
// from it stay valid. A new key needs an entry here before any function below knows it.
const std::vector<setting_key>& setting_keys() {
    static const std::vector<setting_key> keys = {
        {"api_key", settings_part::service, [](const settings& v) { return v.service.api_key; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.api_key = read_service_settings(ini, path).api_key;
         }},
        {"key_store", settings_part::service,
         [](const settings& v) { return std::string(v.service.key_place == key_store::keyring ? "keyring" : "file"); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.key_place = read_service_settings(ini, path).key_place;
         }},
        {"organization", settings_part::service, [](const settings& v) { return v.service.organization; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.organization = read_service_settings(ini, path).organization;
         }},
        {"base_url", settings_part::service, [](const settings& v) { return v.service.base_url; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.base_url = read_service_settings(ini, path).base_url;
         }},
        {"chunk_model", settings_part::service, [](const settings& v) { return v.service.chunk_model; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.chunk_model = read_service_settings(ini, path).chunk_model;
         }},
        {"final_model", settings_part::service, [](const settings& v) { return v.service.final_model; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.final_model = read_service_settings(ini, path).final_model;
         }},
        {"concurrent_requests", settings_part::service,
         [](const settings& v) { return std::to_string(v.service.concurrent_requests); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.service.concurrent_requests = read_service_settings(ini, path).concurrent_requests;
         }},
        {"max_requests", settings_part::ceiling,
         [](const settings& v) { return std::to_string(v.ceiling.max_requests); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.ceiling.max_requests = read_request_ceiling_settings(ini, path).max_requests;
         }},
        {"essay_language", settings_part::essay, [](const settings& v) { return v.essay.language; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.essay.language = read_essay_settings(ini, path).language;
         }},
        {"essay_style", settings_part::essay,
         [](const settings& v) { return std::string(essay_style_name(v.essay.style)); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.essay.style = read_essay_settings(ini, path).style;
         }},
        {"prompts", settings_part::essay,
         [](const settings& v) { return text_beside(v.config_path, v.essay.prompts_folder); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.essay.prompts_folder = read_essay_settings(ini, path).prompts_folder;
         }},
        {"journal", settings_part::journal, journal_text,
         [](const ini_document& ini, const std::string& path, settings& v) {
             // One key fills two fields, both from the same reading, so they cannot disagree.
             // reuse_summaries has a key of its own and stays as it was.
             const journal_settings read = read_journal_settings(ini, path);
             v.journaling.off = read.off;
             v.journaling.path = read.path;
         }},
        {"reuse_summaries", settings_part::journal,
         [](const settings& v) { return true_false(v.journaling.reuse_summaries); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.journaling.reuse_summaries = read_journal_settings(ini, path).reuse_summaries;
         }},
        {"ocr", settings_part::ocr, [](const settings& v) { return on_off(v.ocr.enabled); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.ocr.enabled = read_ocr_settings(ini, path).enabled;
         }},
        {"ocr_languages", settings_part::ocr, [](const settings& v) { return v.ocr.languages; },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.ocr.languages = read_ocr_settings(ini, path).languages;
         }},
        {"stream", settings_part::stream, [](const settings& v) { return true_false(v.stream); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.stream = read_stream_setting(ini, path);
         }},
        {"figures_check", settings_part::figures, [](const settings& v) { return on_off(v.figures_check); },
         [](const ini_document& ini, const std::string& path, settings& v) {
             v.figures_check = read_figures_check_setting(ini, path);
         }},
    };
    return keys;
}

const setting_key& key_named(std::string_view name) {
    const std::string wanted = lower_case(name);
    const auto& keys = setting_keys();
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const setting_key& key) { return key.name == wanted; });
    if (found == keys.end()) throw config_error("section [openai] has no setting named " + in_quotes(name));
    return *found;
}

}  // namespace

const std::vector<std::string_view>& setting_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const setting_key& key : setting_keys()) all.push_back(key.name);
        return all;
    }();
    return names;
}

bool is_setting_name(std::string_view name) {
    const std::vector<std::string_view>& names = setting_names();
    return std::find(names.begin(), names.end(), lower_case(name)) != names.end();
}

settings_part part_of_setting(std::string_view name) { return key_named(name).part; }

std::string setting_text(const settings& value, std::string_view name) { return key_named(name).text(value); }

void set_setting(settings& value, std::string_view name, std::string_view text) {
    const setting_key& key = key_named(name);
    const std::string line_value(trimmed(text));
    // The service's reader wants a key; an empty one passes every check.
    ini_document ini{{"openai", ini_section{{"api_key", ""}}}};
    // For api_key this replaces the empty entry; any other key stands beside it.
    ini["openai"][std::string(key.name)] = line_value;
    // The reader's result goes into a copy, so a throw from here on leaves the caller's value
    // untouched.
    settings changed = value;
    key.take(ini, value.config_path, changed);
    // Comes after the reader, so a text the reader refuses gets the reader's own message. The
    // message here names the key but not its text, which may be an api_key.
    if (line_value.find('\n') != std::string::npos) {
        throw config_error("key " + std::string(key.name) + " in section [openai] of " + value.config_path +
                           " holds a line break, which a line of the file cannot hold");
    }
    value = std::move(changed);
}

}  // namespace velloquin
