/*
 * Puts together the system, chunk and final texts of a run and refuses prompt files it cannot use.
 * load_prompt_set starts from the complete built-in set and overwrites one text for each file it
 * finds, so a missing file simply leaves the built-in text standing. File contents are checked for
 * kind, size and UTF-8, then lose one final line break; the chunk and final texts are then split
 * at {text}. Whatever cannot be used ends in a config_error, and no partly loaded set is returned.
 */
#include "summarize/prompt_set.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/file_kind.h"
#include "base/regular_file.h"
#include "base/text_helpers.h"
#include "config/service_settings.h"
#include "embedded/built_in_prompt_texts.h"
#include "text/text_preparation.h"

namespace velloquin {

namespace {

constexpr std::size_t largest_prompt_file = 64 * 1024;

std::string_view final_lead_of(essay_style style) {
    switch (style) {
        case essay_style::sections: return embedded::final_sections_lead;
        case essay_style::key_points: return embedded::final_key_points_lead;
        // Leaves the switch for the return below, which also gives a result for a value outside
        // the enumerators.
        case essay_style::essay: break;
    }
    return embedded::final_essay_lead;
}

// The built-in form of a request's user message around its lead.
message_template around_lead(std::string_view lead) { return {std::string(lead) + "\n\n", "\n\nSummary:"}; }

std::string file_error(const std::string& file, const std::string& what) {
    return "prompt file " + in_quotes(file) + " " + what;
}

std::string read_error(const std::string& file, int error) {
    return "cannot read prompt file " + in_quotes(file) + ": " + std::strerror(error);
}

// The bytes of a prompt file, or nothing when there is no such file. Throws
// config_error when it cannot be read, is not a regular file (a FIFO is
// refused, never waited on) or is larger than a prompt file may be.
std::optional<std::string> read_prompt_file(const std::string& path) {
    regular_file_text file = read_regular_file(path, largest_prompt_file);
    // Tested before the general error: a missing file is the normal way to keep the built-in text,
    // not a failure.
    if (file.error == ENOENT) return std::nullopt;
    if (file.error != 0) throw config_error(read_error(path, file.error));
    if (!file.regular())
        throw config_error(file_error(path, "is " + file_kind_name(file.kind) + ", not a regular file"));
    if (file.too_large) throw config_error(file_error(path, "is larger than 64 KB"));
    // Compared with npos and not with zero, because 0 is a real offset: the very first byte can be
    // the bad one.
    if (const std::size_t bad = first_invalid_utf8(file.bytes); bad != std::string::npos) {
        throw config_error(file_error(path, "is not valid UTF-8 (at byte offset " + std::to_string(bad) + ")"));
    }
    return std::move(file.bytes);
}

void check_folder(const std::string& folder) {
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    // Looked at before `error`, which may be set for a missing folder as well; the other order
    // could report that case as unreadable. The status follows symbolic links, so a link to a
    // folder passes.
    if (status.type() == std::filesystem::file_type::not_found) {
        throw config_error("prompts folder " + in_quotes(folder) + " does not exist");
    }
    if (error) throw config_error("cannot read prompts folder " + in_quotes(folder) + ": " + error.message());
    if (status.type() != std::filesystem::file_type::directory) {
        throw config_error("prompts folder " + in_quotes(folder) + " is not a folder");
    }
}

std::string final_notice(const essay_settings& settings, const std::string& file) {
    // With the default style and no language, the user's file overrides no setting and there is
    // nothing to tell.
    if (settings.style == essay_style::essay && settings.language.empty()) return {};
    return "the prompt file " + in_quotes(file) +
           " is used as written; essay_style and essay_language do not change it";
}

}  // namespace

// Joins the halves without searching for the placeholder, so a {text} inside the inserted text
// stays as it is.
std::string message_template::filled(std::string_view text) const {
    std::string message;
    message.reserve(before.size() + text.size() + after.size());
    message.append(before).append(text).append(after);
    return message;
}

std::string message_template::written() const { return filled(text_placeholder); }

std::string_view without_final_line_break(std::string_view text) {
    // CR LF has to be tried first: the LF test would also match it and leave the CR behind. Only
    // one break goes, so "a\n\n" becomes "a\n".
    if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
    if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
    return text;
}

message_template parse_message_template(std::string_view text, const std::string& file) {
    const std::size_t at = text.find(text_placeholder);
    if (at == std::string_view::npos) {
        throw config_error(file_error(file, "has no {text}; it must hold {text} exactly once, where the text goes"));
    }
    std::size_t count = 1;
    // Counts the further places, each search starting behind the whole previous match; the one at
    // `at` is already counted.
    for (std::size_t next = text.find(text_placeholder, at + text_placeholder.size()); next != std::string_view::npos;
         next = text.find(text_placeholder, next + text_placeholder.size())) {
        ++count;
    }
    if (count > 1) {
        throw config_error(
            file_error(file, "holds {text} " + std::to_string(count) + " times; it must hold it exactly once"));
    }
    // "Sum up: {text} Thanks." splits into "Sum up: " and " Thanks."; a file holding {text} alone
    // gives two empty halves.
    return {std::string(text.substr(0, at)), std::string(text.substr(at + text_placeholder.size()))};
}

prompt_set built_in_prompts(essay_style style, std::string_view language) {
    prompt_set prompts;
    prompts.system = without_final_line_break(embedded::system_text);
    prompts.chunk = around_lead(without_final_line_break(embedded::chunk_lead));
    std::string final_lead(without_final_line_break(final_lead_of(style)));
    // The lead has lost its line break by now, so the sentence continues its last line; it must be
    // added before around_lead puts the blank line after the lead.
    if (!language.empty()) final_lead.append(" Write the essay in ").append(language).append(".");
    prompts.final = around_lead(final_lead);
    return prompts;
}

prompt_set load_prompt_set(const essay_settings& settings) {
    prompt_set prompts = built_in_prompts(settings.style, settings.language);
    if (settings.prompts_folder.empty()) return prompts;
    check_folder(settings.prompts_folder);
    const std::filesystem::path folder(settings.prompts_folder);

    const std::string system_file = (folder / "system.txt").string();
    // The test is on the optional, not on the text: an empty system.txt still counts as found and
    // makes the system message empty.
    if (const auto text = read_prompt_file(system_file)) {
        prompts.system = without_final_line_break(*text);
        prompts.system_file = system_file;
    }
    const std::string chunk_file = (folder / "chunk.txt").string();
    if (const auto text = read_prompt_file(chunk_file)) {
        prompts.chunk = parse_message_template(without_final_line_break(*text), chunk_file);
        prompts.chunk_file = chunk_file;
    }
    const std::string final_file = (folder / "final.txt").string();
    if (const auto text = read_prompt_file(final_file)) {
        prompts.final = parse_message_template(without_final_line_break(*text), final_file);
        prompts.final_file = final_file;
        prompts.notice = final_notice(settings, final_file);
    }
    return prompts;
}

}  // namespace velloquin
