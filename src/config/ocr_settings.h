#pragma once
// Reading scanned pages: keys ocr and ocr_languages of section [openai] in
// config.ini.

#include <string>
#include <vector>

#include "config/ini_reader.h"

namespace velloquin {

struct ocr_settings {
    // ocr = on|off: pages without a text layer are read by OCR.
    bool enabled = true;
    // ocr_languages: Tesseract's language codes joined by '+', e.g. "eng+deu".
    std::string languages = "eng";
};

// The codes of a language list: "eng+deu" gives {"eng", "deu"}.
std::vector<std::string> ocr_language_codes(const std::string& languages);

// True for Tesseract language codes of letters, digits and '_' (at most 32
// characters each, at most 8) joined by '+': "eng", "eng+chi_sim".
bool is_ocr_language_list(const std::string& value);

// Takes keys ocr and ocr_languages of section [openai] of `ini`; an absent or
// empty key keeps its default. Throws config_error for
// a value other than on/off, or languages that fail is_ocr_language_list.
ocr_settings read_ocr_settings(const ini_document& ini, const std::string& config_path);

}  // namespace velloquin
