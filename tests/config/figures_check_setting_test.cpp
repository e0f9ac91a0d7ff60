#include "config/figures_check_setting.h"

#include <gtest/gtest.h>

#include <optional>

#include "config/config_error.h"

namespace velloquin {
namespace {

TEST(FiguresCheckSetting, OnOrOffInAnyCaseAndOnWhenAbsent) {
    struct check_case {
        const char* text;
        std::optional<bool> check;  // nothing: a config_error
    };
    const std::vector<check_case> cases = {
        {"[openai]\napi_key = k\n", true},
        {"[openai]\nfigures_check =\n", true},
        {"[openai]\nfigures_check = off\n", false},
        {"[openai]\nFigures_Check = OFF\n", false},
        {"[openai]\nfigures_check = on\n", true},
        {"[other]\nfigures_check = off\n", true},
        {"", true},
        {"[openai]\nfigures_check = false\n", std::nullopt},
        {"[openai]\nfigures_check = 0\n", std::nullopt},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.text);
        const ini_document ini = parse_ini_text(c.text, "/cfg/config.ini");
        if (c.check) {
            EXPECT_EQ(read_figures_check_setting(ini, "/cfg/config.ini"), *c.check);
            continue;
        }
        try {
            read_figures_check_setting(ini, "/cfg/config.ini");
            ADD_FAILURE() << "no error";
        } catch (const config_error& e) {
            EXPECT_STREQ(e.what(), "key figures_check in section [openai] of /cfg/config.ini must be on or off");
        }
    }
}

}  // namespace
}  // namespace velloquin
