#include "config/journal_settings.h"

#include <gtest/gtest.h>

#include "config/service_settings.h"

namespace velloquin {
namespace {

struct place_case {
    const char* name;
    journal_location_facts facts;
    std::string expected;
};

class JournalPlace : public ::testing::TestWithParam<place_case> {};

TEST_P(JournalPlace, FollowsTheDataHomeOfThePlatform) {
    EXPECT_EQ(default_journal_path(GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalPlace,
    ::testing::Values(place_case{"XdgDataHome", {"/data/me", "/home/me", false}, "/data/me/VelloQuin/journal.sqlite3"},
                      place_case{
                          "NoXdgDataHome", {"", "/home/me", false}, "/home/me/.local/share/VelloQuin/journal.sqlite3"},
                      place_case{"RelativeXdgDataHomeIsIgnored",
                                 {"data", "/home/me", false},
                                 "/home/me/.local/share/VelloQuin/journal.sqlite3"},
                      place_case{"MacOs",
                                 {"/data/me", "/Users/me", true},
                                 "/Users/me/Library/Application Support/VelloQuin/journal.sqlite3"},
                      place_case{"NoHome", {"", "", false}, ""},
                      place_case{"NoHomeOnMacOs", {"/data/me", "", true}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct settings_case {
    const char* name;
    std::string keys;  // lines of section [openai]
    std::string path;  // chosen_journal_path with the default "/default/journal.sqlite3"
    bool reuse;
};

class JournalKeys : public ::testing::TestWithParam<settings_case> {};

TEST_P(JournalKeys, ChooseTheFileAndWhetherSummariesAreReused) {
    const ini_document ini = parse_ini_text("[openai]\napi_key = k\n" + GetParam().keys, "config.ini");
    const journal_settings settings = read_journal_settings(ini, "/etc/velloquin/config.ini");
    EXPECT_EQ(chosen_journal_path(settings, "/default/journal.sqlite3"), GetParam().path);
    EXPECT_EQ(settings.reuse_summaries, GetParam().reuse);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalKeys,
    ::testing::Values(settings_case{"Absent", "", "/default/journal.sqlite3", true},
                      settings_case{"Empty", "journal =\n", "/default/journal.sqlite3", true},
                      settings_case{"Off", "journal = off\n", "", true},
                      settings_case{"OffInCapitals", "journal = OFF\n", "", true},
                      settings_case{"AbsolutePath", "journal = /var/j.sqlite3\n", "/var/j.sqlite3", true},
                      settings_case{"RelativeToTheConfigFolder", "journal = runs/j.sqlite3\n",
                                    "/etc/velloquin/runs/j.sqlite3", true},
                      settings_case{"ReuseOff", "reuse_summaries = false\n", "/default/journal.sqlite3", false},
                      settings_case{"ReuseOn", "reuse_summaries = True\n", "/default/journal.sqlite3", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalKeys, AReuseValueOtherThanTrueOrFalseIsAConfigurationError) {
    const ini_document ini = parse_ini_text("[openai]\napi_key = k\nreuse_summaries = sometimes\n", "c.ini");
    try {
        read_journal_settings(ini, "/etc/velloquin/config.ini");
        ADD_FAILURE() << "no error";
    } catch (const config_error& e) {
        EXPECT_STREQ(e.what(),
                     "key reuse_summaries in section [openai] of /etc/velloquin/config.ini must be true or false");
    }
}

}  // namespace
}  // namespace velloquin
