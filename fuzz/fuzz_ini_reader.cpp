// The INI reader on arbitrary text: a document or an ini_error, nothing else;
// key names come back in lower case. Text it accepts is edited as the
// settings writer edits config.ini: setting keys to the values they hold
// changes no byte, and after setting others the reader finds exactly those
// values changed.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_edit.h"
#include "config/ini_reader.h"

namespace {

void check_edits(std::string_view text, const velloquin::ini_document& document) {
    const auto section = document.find("openai");
    std::vector<velloquin::ini_value> same;
    if (section != document.end()) {
        for (const auto& [key, value] : section->second) same.push_back({key, value});
    }
    if (velloquin::with_ini_values(text, "openai", same) != text) __builtin_trap();

    const std::vector<velloquin::ini_value> changes = {{"api_key", "sk-fuzz"}, {"stream", "true"}, {"prompts", ""}};
    velloquin::ini_document expected = document;
    for (const auto& change : changes) expected["openai"][change.key] = change.value;
    const velloquin::ini_document edited =
        velloquin::parse_ini_text(velloquin::with_ini_values(text, "openai", changes), "fuzz.ini");
    if (edited.size() != expected.size()) __builtin_trap();
    for (const auto& [name, keys] : expected) {
        const auto found = edited.find(name);
        if (found == edited.end() || static_cast<const std::map<std::string, std::string>&>(found->second) !=
                                         static_cast<const std::map<std::string, std::string>&>(keys)) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto document = velloquin::parse_ini_text(text, "fuzz.ini");
        for (const auto& [section, keys] : document) {
            for (const auto& [key, value] : keys) {
                for (const char ch : key) {
                    if (std::isupper(static_cast<unsigned char>(ch))) __builtin_trap();
                }
            }
        }
        check_edits(text, document);
    } catch (const velloquin::ini_error&) {}
    return 0;
}
