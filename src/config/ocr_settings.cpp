/*
 * Reads the OCR switch and the language list, starting from the defaults and replacing only what
 * the configuration gives. The list is split at '+' by ocr_language_codes, and
 * is_ocr_language_list judges the parts. A list that passes is stored as the one string it was
 * written as, so a caller that needs single codes splits it again.
 */
#include "config/ocr_settings.h"

#include <algorithm>

#include "base/text_helpers.h"
#include "config/config_error.h"
#include "config/switch_setting.h"

namespace velloquin {
namespace {

constexpr std::size_t longest_language_code = 32;
constexpr std::size_t most_languages = 8;

bool is_code_character(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

}  // namespace

std::vector<std::string> ocr_language_codes(const std::string& languages) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    while (true) {
        // Without a further '+', find gives npos and min turns it into the text's length, which
        // marks the last code. Empty parts are kept: "eng+" gives {"eng", ""} and "" gives {""}.
        const std::size_t end = std::min(languages.find('+', start), languages.size());
        codes.push_back(languages.substr(start, end - start));
        if (end == languages.size()) return codes;
        start = end + 1;
    }
}

// A code is also a file name in Tesseract's data folder: nothing else may pass.
bool is_ocr_language_list(const std::string& languages) {
    // Since the split keeps empty parts, the test for an empty code also refuses "", "+eng" and
    // "eng++deu".
    const std::vector<std::string> codes = ocr_language_codes(languages);
    return codes.size() <= most_languages && std::all_of(codes.begin(), codes.end(), [](const std::string& code) {
               return !code.empty() && code.size() <= longest_language_code &&
                      std::all_of(code.begin(), code.end(), is_code_character);
           });
}

ocr_settings read_ocr_settings(const ini_document& ini, const std::string& config_path) {
    ocr_settings settings;
    const auto section = ini.find("openai");
    if (section == ini.end()) return settings;
    const std::string where = "section [openai] of " + config_path;
    settings.enabled = read_switch_setting(ini, "ocr", on_or_off, settings.enabled, config_path);
    if (const auto languages = section->second.find("ocr_languages");
        languages != section->second.end() && !languages->second.empty()) {
        if (!is_ocr_language_list(languages->second)) {
            throw config_error("key ocr_languages in " + where +
                               " must be Tesseract language codes joined by + (e.g. eng+deu)");
        }
        settings.languages = languages->second;
    }
    return settings;
}

}  // namespace velloquin
