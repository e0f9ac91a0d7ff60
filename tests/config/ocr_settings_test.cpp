#include "config/ocr_settings.h"

#include <gtest/gtest.h>

#include "config/config_error.h"

namespace velloquin {
namespace {

ocr_settings settings_from(const std::string& text) {
    return read_ocr_settings(parse_ini_text(text, "/cfg/config.ini"), "/cfg/config.ini");
}

struct accepted_case {
    const char* lines;
    bool enabled;
    const char* languages;
};

TEST(OcrSettings, TakesOnOffAndLanguageLists) {
    const std::vector<accepted_case> cases = {
        {"", true, "eng"},
        {"ocr =\nocr_languages =\n", true, "eng"},
        {"ocr = off\n", false, "eng"},
        {"OCR = On\n", true, "eng"},
        {"ocr = OFF\nocr_languages = deu\n", false, "deu"},
        {"ocr_languages = eng+deu+chi_sim\n", true, "eng+deu+chi_sim"},
        {"ocr_languages = a1+b2+c3+d4+e5+f6+g7+h8\n", true, "a1+b2+c3+d4+e5+f6+g7+h8"},
    };
    for (const accepted_case& c : cases) {
        SCOPED_TRACE(c.lines);
        const ocr_settings s = settings_from(std::string("[openai]\napi_key = k\n") + c.lines);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.languages, c.languages);
    }
}

TEST(OcrSettings, NamesTheKeyAndWhatItMustBe) {
    const std::string off = "key ocr in section [openai] of /cfg/config.ini must be on or off";
    const std::string languages =
        "key ocr_languages in section [openai] of /cfg/config.ini must be Tesseract language codes joined by + "
        "(e.g. eng+deu)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ocr = yes\n", off},
        {"ocr = 0\n", off},
        {"ocr_languages = eng deu\n", languages},
        {"ocr_languages = eng,deu\n", languages},
        {"ocr_languages = eng+\n", languages},
        {"ocr_languages = +eng\n", languages},
        {"ocr_languages = eng++deu\n", languages},
        {"ocr_languages = ../../etc/passwd\n", languages},
        {"ocr_languages = script/Latin\n", languages},
        {"ocr_languages = " + std::string(33, 'a') + "\n", languages},
        {"ocr_languages = a+b+c+d+e+f+g+h+i\n", languages},
    };
    for (const auto& [lines, message] : cases) {
        SCOPED_TRACE(lines);
        try {
            settings_from("[openai]\napi_key = k\n" + lines);
            ADD_FAILURE() << "no error";
        } catch (const config_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

}  // namespace
}  // namespace velloquin
