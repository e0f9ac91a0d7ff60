/*
 * Finds the language data folder and checks, before any recognition, that each requested language
 * has its file there. A failure becomes a run_error that tells the user what to install.
 */
#include "pdf/ocr_languages.h"

#include <cstdlib>
#include <filesystem>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "config/ocr_settings.h"

namespace velloquin {

std::string tessdata_folder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // An empty variable counts as unset.
    return prefix != nullptr && *prefix != '\0' ? std::string(prefix) : std::string(VELLOQUIN_TESSDATA_DIR);
}

std::string tesseract_language_package(const std::string& code) {
    std::string package = "tesseract-ocr-" + lower_case(code);
    // Debian package names allow neither capitals nor underscores.
    for (char& ch : package) {
        if (ch == '_') ch = '-';
    }
    return package;
}

void check_ocr_languages(const std::string& languages, const std::string& folder) {
    // The whole list is checked before it is split, because each code becomes part of a file path.
    if (!is_ocr_language_list(languages)) {
        throw run_error("the OCR languages " + in_quotes(languages) + " are not Tesseract language codes joined by +");
    }
    for (const std::string& code : ocr_language_codes(languages)) {
        const std::filesystem::path data = std::filesystem::path(folder) / (code + ".traineddata");
        std::error_code error;
        // With the error_code overload an unreadable folder counts as a missing file instead of
        // throwing filesystem_error.
        if (!std::filesystem::is_regular_file(data, error)) {
            throw run_error("OCR language " + in_quotes(code) + " is not installed (no " + data.string() +
                            "); install the Debian package " + tesseract_language_package(code) +
                            " or set ocr_languages in config.ini");
        }
    }
}

}  // namespace velloquin
