/*
 * Parses short ini texts and checks what read_stream_setting makes of them: a bool, or a
 * config_error whose message names the key, the section and the file.
 */
#include "config/stream_settings.h"

#include <gtest/gtest.h>

#include <optional>

#include "config/service_settings.h"

namespace velloquin {
namespace {

TEST(StreamSetting, TrueOrFalseInAnyCaseAndOnWhenAbsent) {
    struct stream_case {
        const char* text;
        std::optional<bool> stream;  // nothing: a config_error
    };
    // A missing key, an empty value and a key under another section read as true; yes and 1 are
    // refused.
    const std::vector<stream_case> cases = {
        {"[openai]\napi_key = k\n", true},          {"[openai]\nstream =\n", true},
        {"[openai]\nstream = true\n", true},        {"[openai]\nStream = TRUE\n", true},
        {"[openai]\nstream = false\n", false},      {"[other]\nstream = false\n", true},
        {"[openai]\nstream = yes\n", std::nullopt}, {"[openai]\nstream = 1\n", std::nullopt},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.text);
        const ini_document ini = parse_ini_text(c.text, "/cfg/config.ini");
        if (c.stream) {
            EXPECT_EQ(read_stream_setting(ini, "/cfg/config.ini"), *c.stream);
            continue;
        }
        try {
            read_stream_setting(ini, "/cfg/config.ini");
            // Reached only when the call above did not throw; without it a wrongly accepted text
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const config_error& e) {
            EXPECT_STREQ(e.what(), "key stream in section [openai] of /cfg/config.ini must be true or false");
        }
    }
}

}  // namespace
}  // namespace velloquin
