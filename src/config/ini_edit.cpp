#include "config/ini_edit.h"

#include <algorithm>
#include <optional>

#include "base/text_helpers.h"
#include "config/ini_reader.h"

namespace velloquin {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A line of the text: its content (without the line end) and its line end
// ("\n", "\r\n", or nothing for a last line without one).
struct text_line {
    std::string_view content;
    std::string_view end;
    ini_line parts;
};

std::vector<text_line> lines_of(std::string_view text) {
    std::vector<text_line> lines;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        text_line line;
        if (feed == std::string_view::npos) {
            line.content = text;
            text = {};
        } else {
            const bool crlf = feed > 0 && text[feed - 1] == '\r';
            line.content = text.substr(0, crlf ? feed - 1 : feed);
            line.end = text.substr(line.content.size(), feed + 1 - line.content.size());
            text.remove_prefix(feed + 1);
        }
        line.parts = split_ini_line(line.content);
        lines.push_back(line);
    }
    return lines;
}

bool is_blank(const text_line& line) { return trimmed(line.content).empty(); }

bool is_comment(const text_line& line) { return line.parts.kind == ini_line::line_kind::nothing && !is_blank(line); }

bool is_blank_character(char c) { return c == ' ' || c == '\t'; }

// How a key line spaces its separator: the separator and whether blanks are
// around it.
struct separator_style {
    char separator = '=';
    bool blank_before = true;
    bool spaced = true;  // a blank before or after it
};

separator_style style_of(const text_line& line) {
    const std::string_view content = line.content;
    const std::size_t at = content.find_first_of("=:");
    separator_style style;
    style.separator = content[at];
    style.blank_before = at > 0 && is_blank_character(content[at - 1]);
    style.spaced = style.blank_before || (at + 1 < content.size() && is_blank_character(content[at + 1]));
    return style;
}

std::string new_key_line(const std::string& key, const std::string& value, const separator_style& style) {
    std::string line = key + (style.blank_before ? " " : "") + style.separator;
    if (!value.empty()) line += (style.spaced ? " " : "") + value;
    return line;
}

// The key line with `value` in place of its own.
std::string with_value(const text_line& line, const std::string& value) {
    const std::string_view content = line.content;
    const std::size_t after_separator = content.find_first_of("=:") + 1;
    if (value.empty()) {
        return std::string(content.substr(0, after_separator)) + std::string(content.substr(line.parts.value_end));
    }
    if (line.parts.value_begin == line.parts.value_end) {
        return std::string(content.substr(0, after_separator)) + (style_of(line).spaced ? " " : "") + value;
    }
    return std::string(content.substr(0, line.parts.value_begin)) + value +
           std::string(content.substr(line.parts.value_end));
}

const ini_value* value_for(const std::vector<ini_value>& values, std::string_view key) {
    const std::string name = lower_case(key);
    const auto found = std::find_if(values.begin(), values.end(), [&](const ini_value& v) { return v.key == name; });
    return found == values.end() ? nullptr : &*found;
}

// Where the lines of keys a section lacks go: before line `next` (the next
// section's header, or the end), less the comment right above that header
// and the blank lines before.
std::size_t insertion_point(const std::vector<text_line>& lines, std::size_t header, std::size_t next) {
    std::size_t at = next;
    if (next < lines.size()) {
        while (at - 1 > header && is_comment(lines[at - 1])) --at;
    }
    while (at - 1 > header && is_blank(lines[at - 1])) --at;
    return at;
}

}  // namespace

// The first key line of lines [begin, end), or nothing.
const text_line* first_key_line(const std::vector<text_line>& lines, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (lines[i].parts.kind == ini_line::line_kind::key) return &lines[i];
    }
    return nullptr;
}

std::string with_ini_values(std::string_view text, std::string_view section, const std::vector<ini_value>& values) {
    if (values.empty()) return std::string(text);
    const bool has_mark = text.substr(0, byte_order_mark.size()) == byte_order_mark;
    if (has_mark) text.remove_prefix(byte_order_mark.size());
    const std::vector<text_line> lines = lines_of(text);
    const auto ended = std::find_if(lines.begin(), lines.end(), [](const text_line& l) { return !l.end.empty(); });
    const std::string line_end(ended == lines.end() ? std::string_view("\n") : ended->end);

    // The section's header and the line after its last: the next header or the end.
    std::optional<std::size_t> header;
    std::size_t next = lines.size();
    for (std::size_t i = 0; i < lines.size() && next == lines.size(); ++i) {
        if (lines[i].parts.kind != ini_line::line_kind::section) continue;
        if (header) {
            next = i;
        } else if (lines[i].parts.name == section) {
            header = i;
        }
    }

    std::vector<std::string> contents;
    std::vector<bool> present(values.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ini_value* change = nullptr;
        if (header && i > *header && i < next && lines[i].parts.kind == ini_line::line_kind::key) {
            change = value_for(values, lines[i].parts.name);
        }
        if (change != nullptr) present[static_cast<std::size_t>(change - values.data())] = true;
        contents.push_back(change != nullptr ? with_value(lines[i], change->value) : std::string(lines[i].content));
    }

    const text_line* sample = header ? first_key_line(lines, *header + 1, next) : nullptr;
    if (sample == nullptr) sample = first_key_line(lines, 0, lines.size());
    const separator_style style = sample != nullptr ? style_of(*sample) : separator_style{};
    std::string added;
    if (!header) added = "[" + std::string(section) + "]" + line_end;
    for (std::size_t v = 0; v < values.size(); ++v) {
        if (!present[v]) added += new_key_line(values[v].key, values[v].value, style) + line_end;
    }
    if (!header && !lines.empty() && !is_blank(lines.back())) added = line_end + added;
    const std::size_t at = header ? insertion_point(lines, *header, next) : lines.size();

    std::string edited(has_mark ? byte_order_mark : std::string_view());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == at && !added.empty()) edited += added;
        edited += contents[i];
        // A last line without its line end gets one before what follows it.
        edited += lines[i].end.empty() && i + 1 == at && at == lines.size() && !added.empty()
                      ? line_end
                      : std::string(lines[i].end);
    }
    if (at == lines.size()) edited += added;
    return edited;
}

}  // namespace velloquin
