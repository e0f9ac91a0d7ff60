#pragma once
// What the final essay should be, from section [openai] of config.ini: its
// language, its shape, and a folder of the user's own prompts. All three are
// off by default, and then every request is the built-in one.

#include <optional>
#include <string>
#include <string_view>

#include "config/ini_reader.h"

namespace velloquin {

// The shape of the final text: flowing prose, four headed Markdown sections
// (Problem, Method, Results, Limitations), or 5 to 8 Markdown bullet points.
enum class essay_style { essay, sections, key_points };

// "essay", "sections" or "key-points" (in any case) as written in config.ini
// and on the command line; nothing for any other text.
std::optional<essay_style> parse_essay_style(std::string_view text);
std::string_view essay_style_name(essay_style style);

// The choices as messages list them: "essay, sections or key-points".
extern const char* const essay_style_choices;

// A language name fits into the sentence "Write the essay in NAME.": not
// empty, no line breaks or other control characters.
bool is_language_name(std::string_view name);

struct essay_settings {
    std::string language;  // empty: the built-in prompt as it is (English)
    essay_style style = essay_style::essay;
    std::string prompts_folder;  // empty: the built-in prompts
};

// Keys essay_language, essay_style and prompts of section [openai]; an absent
// or empty key keeps the default. A relative prompts folder is taken from the
// folder of `config_path`. Throws config_error for a bad value.
essay_settings read_essay_settings(const ini_document& ini, const std::string& config_path);

}  // namespace velloquin
