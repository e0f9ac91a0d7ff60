/*
 * Checks how the essay keys of the [openai] section become essay_settings. Most tests feed ini
 * text through settings_from, which parses it and reads the settings as if it came from
 * /cfg/config.ini; one reads the shipped config from the source tree instead. Together they cover
 * the defaults, accepted spellings, the base of relative folders and the exact error messages, and
 * a last test checks that style names parse back to their styles.
 */
#include "config/essay_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/service_settings.h"

namespace velloquin {
namespace {

// The path is more than a label: it appears in error messages, and its folder is the base for a
// relative prompts value.
essay_settings settings_from(const std::string& text) {
    return read_essay_settings(parse_ini_text(text, "/cfg/config.ini"), "/cfg/config.ini");
}

TEST(EssaySettings, AllOffWhenNoKeyIsGiven) {
    // Three ways to give nothing: no section at all, a section without these keys, and keys with
    // empty values.
    for (const char* text : {"", "[openai]\napi_key = k\n", "[openai]\nessay_language =\nessay_style =\nprompts =\n"}) {
        SCOPED_TRACE(text);
        const essay_settings s = settings_from(text);
        EXPECT_EQ(s.language, "");
        EXPECT_EQ(s.style, essay_style::essay);
        EXPECT_EQ(s.prompts_folder, "");
    }
}

// The keys in the shipped config.ini are examples, commented out.
TEST(EssaySettings, TheShippedConfigSetsNothing) {
    // Joined by literal concatenation, so the build must define VELLOQUIN_SOURCE_DIR as a quoted
    // string.
    const std::string path = VELLOQUIN_SOURCE_DIR "/resources/config.ini";
    const ini_document ini = read_ini_file(path);
    // Without the section the defaults below would hold trivially and prove nothing about the
    // shipped keys.
    ASSERT_EQ(ini.count("openai"), 1u);
    const essay_settings s = read_essay_settings(ini, path);
    EXPECT_EQ(s.language, "");
    EXPECT_EQ(s.style, essay_style::essay);
    EXPECT_EQ(s.prompts_folder, "");
}

TEST(EssaySettings, TakesTheThreeKeys) {
    struct key_case {
        std::string text;
        std::string language;
        essay_style style;
        std::string folder;
    };
    // Key names and style values ignore case, while a language keeps its spelling. Relative
    // folders are joined, not normalised: "../shared/prompts/" keeps both its ".." and its
    // trailing slash.
    const std::vector<key_case> cases = {
        {"[openai]\nessay_language = German\n", "German", essay_style::essay, ""},
        {"[openai]\nEssay_Language = Portugu\xC3\xAAs do Brasil\n", "Portugu\xC3\xAAs do Brasil", essay_style::essay,
         ""},
        {"[openai]\nessay_style = essay\n", "", essay_style::essay, ""},
        {"[openai]\nessay_style = sections\n", "", essay_style::sections, ""},
        {"[openai]\nessay_style = Key-Points\n", "", essay_style::key_points, ""},
        {"[openai]\nprompts = /home/u/my prompts\n", "", essay_style::essay, "/home/u/my prompts"},
        // A relative folder lies beside config.ini, wherever the program was started.
        {"[openai]\nprompts = prompts\n", "", essay_style::essay, "/cfg/prompts"},
        {"[openai]\nprompts = ../shared/prompts/\n", "", essay_style::essay, "/cfg/../shared/prompts/"},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.text);
        const essay_settings s = settings_from(c.text);
        EXPECT_EQ(s.language, c.language);
        EXPECT_EQ(s.style, c.style);
        EXPECT_EQ(s.prompts_folder, c.folder);
    }
}

TEST(EssaySettings, NamesTheKeyWithABadValue) {
    // "key points" fails although "Key-Points" is accepted above: case is forgiven, the hyphen is
    // not. A tab inside a language name is refused as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[openai]\nessay_style = bullets\n",
         "key essay_style in section [openai] of /cfg/config.ini must be essay, sections or key-points"},
        {"[openai]\nessay_style = key points\n",
         "key essay_style in section [openai] of /cfg/config.ini must be essay, sections or key-points"},
        {"[openai]\nessay_language = German\tand French\n",
         "key essay_language in section [openai] of /cfg/config.ini must be a language name on one line"},
    };
    for (const auto& [text, message] : cases) {
        // Given a plain string, ThrowsMessage compares the whole message, so any change of wording
        // must be made here too.
        EXPECT_THAT([&text] { settings_from(text); }, ::testing::ThrowsMessage<config_error>(message)) << text;
    }
}

TEST(EssayStyle, NamesAndParsesAgree) {
    // The list is written by hand; a new style is not covered until it is added here.
    for (const essay_style style : {essay_style::essay, essay_style::sections, essay_style::key_points}) {
        EXPECT_EQ(parse_essay_style(essay_style_name(style)), style);
    }
}

}  // namespace
}  // namespace velloquin
