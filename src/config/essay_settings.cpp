/*
 * Reads the language, style and prompts folder of the essay from section [openai], starting from
 * the defaults and replacing those whose key has a value. The style parser and the language check
 * stand apart from the reading, so a text can be tested without a config file.
 */
#include "config/essay_settings.h"

#include <filesystem>

#include "base/text_helpers.h"
#include "config/service_settings.h"

namespace velloquin {

const char* const essay_style_choices = "essay, sections or key-points";

namespace {

// Null stands for both an absent and an empty key, so callers need one test. The pointer refers
// into the section and must not outlive it.
const std::string* non_empty_key(const ini_section& section, const std::string& key) {
    const auto found = section.find(key);
    return found == section.end() || found->second.empty() ? nullptr : &found->second;
}

// With the config file /home/u/app/config.ini, the folder "prompts" becomes /home/u/app/prompts;
// the process's working directory plays no part in the join.
std::string folder_beside(const std::string& config_path, const std::string& folder) {
    const std::filesystem::path path(folder);
    if (path.is_absolute()) return folder;
    return (std::filesystem::path(config_path).parent_path() / path).string();
}

}  // namespace

std::optional<essay_style> parse_essay_style(std::string_view text) {
    const std::string name = lower_case(text);
    if (name == "essay") return essay_style::essay;
    if (name == "sections") return essay_style::sections;
    if (name == "key-points") return essay_style::key_points;
    return std::nullopt;
}

std::string_view essay_style_name(essay_style style) {
    switch (style) {
        case essay_style::sections: return "sections";
        case essay_style::key_points: return "key-points";
        case essay_style::essay: break;
    }
    // Reached for the essay style, and for a value outside the enumerators.
    return "essay";
}

bool is_language_name(std::string_view name) {
    if (trimmed(name).empty()) return false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test below
        // as control characters; as unsigned char they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

essay_settings read_essay_settings(const ini_document& ini, const std::string& config_path) {
    essay_settings settings;
    const auto section = ini.find("openai");
    if (section == ini.end()) return settings;
    const std::string where = "section [openai] of " + config_path;
    if (const std::string* language = non_empty_key(section->second, "essay_language")) {
        if (!is_language_name(*language)) {
            throw config_error("key essay_language in " + where + " must be a language name on one line");
        }
        settings.language = *language;
    }
    if (const std::string* style = non_empty_key(section->second, "essay_style")) {
        const auto parsed = parse_essay_style(*style);
        if (!parsed) throw config_error("key essay_style in " + where + " must be " + essay_style_choices);
        settings.style = *parsed;
    }
    if (const std::string* folder = non_empty_key(section->second, "prompts")) {
        settings.prompts_folder = folder_beside(config_path, *folder);
    }
    return settings;
}

}  // namespace velloquin
