#pragma once
// The settings key by key, as config.ini names them in section [openai]:
// each key's text as the file would hold it, and setting a key from a text
// with the reader's own checks (what a settings form validates a field with).

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace velloquin {

// The keys the settings hold, in lower case, in the order of the shipped
// config.ini: api_key, key_store, organization, base_url, chunk_model, final_model,
// concurrent_requests, max_requests, essay_language, essay_style, prompts,
// journal, reuse_summaries, ocr, ocr_languages, stream.
const std::vector<std::string_view>& setting_names();

// True for one of setting_names(), in any case.
bool is_setting_name(std::string_view name);

// The part of the value that key `name` belongs to.
settings_part part_of_setting(std::string_view name);

// The text of key `name` in `value` as config.ini would hold it, so that
// reading it back gives the same value: "on", "300", "key-points", a prompts
// folder beside config.ini as a relative path. Throws config_error for a name
// that is not one of setting_names().
std::string setting_text(const settings& value, std::string_view name);

// Sets key `name` of `value` from `text` as a line "name = text" of
// value.config_path would: blanks at either end do not count, an empty text
// means the default, a relative folder lies beside config.ini. Throws
// config_error, with the reader's message naming the key, for a text the
// reader refuses, or one that no line can hold (a line break); `value` is then
// unchanged.
void set_setting(settings& value, std::string_view name, std::string_view text);

}  // namespace velloquin
