// The INI reader on arbitrary text: a document or an ini_error, nothing else;
// key names come back in lower case.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ini_reader.h"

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
    } catch (const velloquin::ini_error&) {}
    return 0;
}
