#include "ini_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "text_helpers.h"

namespace velloquin {

namespace {

constexpr std::string_view blanks = " \t\r\f\v";

[[noreturn]] void throw_unreadable(const std::string& path, int error) {
    throw ini_error("cannot read the config file " + in_quotes(path) + ": " +
                    std::generic_category().message(error != 0 ? error : EIO));
}

bool is_comment(std::string_view line) {
    return !line.empty() && (line.front() == '#' || line.front() == ';');
}

// Builds the document line by line; remembers where each name was first seen
// so that a repeated one can be reported with both line numbers.
struct ini_builder {
    const std::string& source;
    ini_document document;
    std::map<std::string, std::size_t> section_lines;
    std::map<std::string, std::size_t> key_lines;
    ini_section* current = nullptr;
    std::string current_name;

    [[noreturn]] void fail(std::size_t line_number, const std::string& what) const {
        throw ini_error(source + ", line " + std::to_string(line_number) + ": " + what);
    }

    void section_line(std::string_view line, std::size_t number) {
        const auto close = line.rfind(']');
        if (close == std::string_view::npos) fail(number, "section header has no closing ']'");
        const auto rest = trimmed(line.substr(close + 1));
        if (!rest.empty() && !is_comment(rest)) fail(number, "unexpected text after the section header");
        const std::string name(trimmed(line.substr(1, close - 1)));
        if (name.empty()) fail(number, "section header has no name");
        if (const auto seen = section_lines.find(name); seen != section_lines.end()) {
            fail(number, "section [" + name + "] appears twice (first on line " + std::to_string(seen->second) + ")");
        }
        section_lines.emplace(name, number);
        key_lines.clear();
        current = &document[name];
        current_name = name;
    }

    void key_line(std::string_view line, std::size_t number) {
        const auto delimiter = line.find_first_of("=:");
        // The line's text is not quoted: it may be a secret written without its key.
        if (delimiter == std::string_view::npos) {
            fail(number, "expected a [section] header, a 'key = value' line or a comment");
        }
        const std::string key = lower_case(trimmed(line.substr(0, delimiter)));
        if (key.empty()) fail(number, "a value without a key name");
        if (current == nullptr) fail(number, "key '" + key + "' comes before any [section] header");
        if (const auto seen = key_lines.find(key); seen != key_lines.end()) {
            fail(number, "key '" + key + "' appears twice in section [" + current_name + "] (first on line " +
                             std::to_string(seen->second) + ")");
        }
        key_lines.emplace(key, number);
        (*current)[key] = std::string(trimmed(line.substr(delimiter + 1)));
    }
};

}  // namespace

ini_document parse_ini_text(std::string_view text, const std::string& source) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());

    ini_builder builder{source, {}, {}, {}, nullptr, {}};
    std::size_t number = 0;
    while (!text.empty() || number == 0) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::string_view line = trimmed(raw);
        if (line.empty() || is_comment(line)) continue;
        if (line.front() == '[') {
            builder.section_line(line, number);
        } else {
            builder.key_line(line, number);
        }
    }
    return std::move(builder.document);
}

ini_document read_ini_file(const std::string& path) {
    std::string text;
    errno = 0;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw_unreadable(path, errno);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) throw_unreadable(path, errno);
    } catch (const std::ios_base::failure&) {
        throw_unreadable(path, errno);  // e.g. a directory: opened, but not readable
    }
    return parse_ini_text(text, path);
}

}  // namespace velloquin
