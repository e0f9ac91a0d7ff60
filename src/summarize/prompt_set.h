#pragma once
// The three texts every run sends: the system message, the chunk prompt and
// the final prompt. Built in (the final prompt in the chosen style and
// language), or read from a folder of the user's own prompt files.

#include <string>
#include <string_view>

#include "config/essay_settings.h"

namespace velloquin {

// Where the text goes in a prompt file.
inline constexpr std::string_view text_placeholder = "{text}";

// A whole user message with one place for the text: what comes before that
// place and what comes after it.
struct message_template {
    std::string before;
    std::string after;

    // The message for `text`: before + text + after, nothing else.
    std::string filled(std::string_view text) const;
    // The template as a prompt file holds it, {text} in its place.
    std::string written() const;
};

struct prompt_set {
    std::string system;
    message_template chunk;  // chunks and the condensing of summaries
    message_template final;  // the essay from the collected summaries
    // The prompt file each text came from; empty for a built-in text.
    std::string system_file;
    std::string chunk_file;
    std::string final_file;
    // Said once before a run when a setting has no effect (a final.txt of the
    // user's own with a style or language set); empty otherwise.
    std::string notice;
};

// The built-in texts. The chunk and final messages are the lead, a blank
// line, the text, a blank line and "Summary:". The final lead is the one of
// `style`; a `language` adds the sentence " Write the essay in <language>."
// at its end. The default arguments give the texts of a run with nothing set.
prompt_set built_in_prompts(essay_style style = essay_style::essay, std::string_view language = {});

// The texts `settings` ask for: the built-in ones, and where a prompts folder
// is given, its system.txt, chunk.txt and final.txt in place of each one
// present. A final.txt is used as written: style and language do not change
// it. Throws config_error naming the folder or file that cannot be used.
prompt_set load_prompt_set(const essay_settings& settings);

// `text` as a prompt file holding it means it: without one final line break
// (LF or CR LF), which editors add.
std::string_view without_final_line_break(std::string_view text);

// Reads a chunk.txt or final.txt text: it must hold {text} exactly once.
// Throws config_error naming `file` otherwise.
message_template parse_message_template(std::string_view text, const std::string& file);

}  // namespace velloquin
