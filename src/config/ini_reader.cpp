/*
 * Parses INI text into sections of keys and reports faults with the source and line number. The
 * text is cut at line feeds, split_ini_line sorts each line and locates its parts, and ini_builder
 * checks and stores them in order, as a key belongs to the last header before it. The first fault
 * throws, so a caller gets a whole document or none.
 */
#include "config/ini_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/file_kind.h"
#include "base/regular_file.h"
#include "base/text_helpers.h"

namespace velloquin {

namespace {

// An error of 0 would give a message that speaks of success, so EIO takes its place.
[[noreturn]] void throw_unreadable(const std::string& path, int error) {
    throw ini_error("cannot read the config file " + in_quotes(path) + ": " +
                    std::generic_category().message(error != 0 ? error : EIO));
}

bool is_comment(std::string_view line) { return !line.empty() && (line.front() == '#' || line.front() == ';'); }

// Builds the document line by line; remembers where each name was first seen
// so that a repeated one can be reported with both line numbers.
struct ini_builder {
    const std::string& source;
    ini_document document;
    std::map<std::string, std::size_t> section_lines;
    std::map<std::string, std::size_t> key_lines;
    // The section in `document` that key lines go into; null until the first header.
    ini_section* current = nullptr;
    std::string current_name;

    [[noreturn]] void fail(std::size_t line_number, const std::string& what) const {
        throw ini_error(source + ", line " + std::to_string(line_number) + ": " + what);
    }

    // `line` must be trimmed already. After the closing bracket a comment may follow, but no other
    // text.
    void section_line(std::string_view line, const ini_line& parts, std::size_t number) {
        const auto close = line.rfind(']');
        if (close == std::string_view::npos) fail(number, "section header has no closing ']'");
        const auto rest = trimmed(line.substr(close + 1));
        if (!rest.empty() && !is_comment(rest)) fail(number, "unexpected text after the section header");
        const std::string name(parts.name);
        if (name.empty()) fail(number, "section header has no name");
        if (const auto seen = section_lines.find(name); seen != section_lines.end()) {
            fail(number, "section [" + name + "] appears twice (first on line " + std::to_string(seen->second) + ")");
        }
        section_lines.emplace(name, number);
        // Keys are unique within a section, so the same key may come again under the next header.
        key_lines.clear();
        current = &document[name];
        current_name = name;
    }

    void key_line(std::string_view raw, const ini_line& parts, std::size_t number) {
        // Lower case makes "API_KEY" and "api_key" the same key, so having both in a section is a
        // duplicate. Section names keep their case.
        const std::string key = lower_case(parts.name);
        if (key.empty()) fail(number, "a value without a key name");
        if (current == nullptr) fail(number, "key '" + key + "' comes before any [section] header");
        if (const auto seen = key_lines.find(key); seen != key_lines.end()) {
            fail(number, "key '" + key + "' appears twice in section [" + current_name + "] (first on line " +
                             std::to_string(seen->second) + ")");
        }
        key_lines.emplace(key, number);
        (*current)[key] = std::string(raw.substr(parts.value_begin, parts.value_end - parts.value_begin));
        current->lines[key] = number;
    }
};

}  // namespace

// Sorts one line without judging it: a header without its bracket or a key without a name still
// gets its kind, and ini_builder refuses it. The name is a view into `line`, so the line's text
// must outlive the result.
ini_line split_ini_line(std::string_view line) {
    ini_line parts;
    const std::string_view content = trimmed(line);
    if (content.empty() || is_comment(content)) return parts;
    // The blanks trimmed from the front, needed to count value positions from the start of the
    // untrimmed line.
    const std::size_t offset = static_cast<std::size_t>(content.data() - line.data());
    if (content.front() == '[') {
        const auto close = content.rfind(']');
        parts.kind = ini_line::line_kind::section;
        // The second argument is a length: in "[openai]" the bracket is at 7, so 6 characters are
        // taken from position 1. Without a bracket the rest of the line is the name.
        parts.name = trimmed(content.substr(1, close == std::string_view::npos ? close : close - 1));
        return parts;
    }
    // The first of either sign splits the line, so a value may itself hold '=' or ':': "a = b:c"
    // gives the value "b:c".
    const auto delimiter = content.find_first_of("=:");
    if (delimiter == std::string_view::npos) {
        parts.kind = ini_line::line_kind::other;
        return parts;
    }
    parts.kind = ini_line::line_kind::key;
    parts.name = trimmed(content.substr(0, delimiter));
    const std::string_view after = content.substr(delimiter + 1);
    const std::string_view value = trimmed(after);
    // For "key = value" the delimiter is at 4 and the value one blank after it, so it begins at 0
    // + 4 + 1 + 1 = 6 and ends at 11. An empty value begins and ends right after the delimiter.
    parts.value_begin =
        offset + delimiter + 1 + (value.empty() ? 0 : static_cast<std::size_t>(value.data() - after.data()));
    parts.value_end = parts.value_begin + value.size();
    return parts;
}

// Lines are numbered from 1, so 0 can stand for a key the section does not have.
std::size_t ini_section::line_of(const std::string& key) const {
    const auto found = lines.find(key);
    return found == lines.end() ? 0 : found->second;
}

ini_document parse_ini_text(std::string_view text, const std::string& source) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());

    // The builder holds a reference to `source`, which outlives it here.
    ini_builder builder{source, {}, {}, {}, nullptr, {}};
    std::size_t number = 0;
    while (!text.empty() || number == 0) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // A last line without a line feed uses up the whole text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const ini_line parts = split_ini_line(raw);
        switch (parts.kind) {
            case ini_line::line_kind::nothing: break;
            // The header check gets the trimmed line, but key_line needs the raw one, because the
            // value's positions count from its start.
            case ini_line::line_kind::section: builder.section_line(trimmed(raw), parts, number); break;
            case ini_line::line_kind::key: builder.key_line(raw, parts, number); break;
            // The line's text is not quoted: it may be a secret written without its key.
            case ini_line::line_kind::other:
                builder.fail(number, "expected a [section] header, a 'key = value' line or a comment");
        }
    }
    return std::move(builder.document);
}

// A read error is reported first, then a path that is not a regular file, then the size; the bytes
// are handed on after all three tests.
std::string read_ini_file_text(const std::string& path) {
    regular_file_text file = read_regular_file(path, max_ini_file_bytes);
    if (file.error != 0) throw_unreadable(path, file.error);
    if (!file.regular()) throw ini_error(path + " is " + file_kind_name(file.kind) + ", not a regular file");
    if (file.too_large) throw ini_error(path + " is larger than 1 MB, which no config file needs");
    return std::move(file.bytes);
}

ini_document read_ini_file(const std::string& path) { return parse_ini_text(read_ini_file_text(path), path); }

}  // namespace velloquin
