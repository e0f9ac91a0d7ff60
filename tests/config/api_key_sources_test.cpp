/*
 * Runs take_api_key through a table of places where a key may or may not be found. Each row sets
 * the file's key, the keyring's answer and the environment variable; the last two come from
 * lambdas in key_places, so neither the real keyring nor the real environment decides the outcome.
 * The test then checks three things together: the key left in the settings, the reason returned
 * when there is none, and whether the keyring was consulted at all.
 */
#include "config/api_key_sources.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_paths.h"

namespace velloquin {
namespace {

using testing::scratch_folder;
using testing::write_whole_file;

// What the fake keyring does when asked: returns no entry, a usable key, an entry of one space, or
// throws.
enum class kept { nothing, key, blank, fault };

// One row of the table. The initialisers below are positional, so a field added or moved here must
// be changed in each row too.
struct source_case {
    const char* name;
    bool file_there;
    const char* file_key;
    key_store place;
    kept in_keyring;
    const char* variable;  // OPENAI_API_KEY, nullptr: unset
    const char* key;       // the key taken; "" when none
    const char* why;       // the line when none ("{path}" for the file's); nullptr: a key was found
    bool keyring_asked;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// source_case. Without it a failing row would be printed as raw bytes.
void PrintTo(const source_case& c, std::ostream* out) { *out << c.name; }

class TakeApiKey : public ::testing::TestWithParam<source_case> {};

// The file first, then the keyring (only when key_store says so), then the
// environment.
TEST_P(TakeApiKey, TakesTheFirstPlaceThatHoldsAKey) {
    const source_case& c = GetParam();
    const scratch_folder folder("key-sources");
    const std::string path = folder.file("config.ini");
    // Only the file's presence varies. It holds no key; the file's key goes straight into the
    // settings below.
    if (c.file_there) write_whole_file(path, "[openai]\n");
    settings value = default_settings(path);
    value.service.api_key = c.file_key;
    value.service.key_place = c.place;
    value.service.base_url = "https://proxy.example/v1";
    // Tells a keyring that was skipped from one that was asked and had nothing. In
    // TheEnvironmentWhenTheFileHasNone the keyring holds a key, yet key_store::file must keep it
    // from being asked.
    bool asked = false;
    // The return type is spelled out because the branches return string literals and std::nullopt,
    // which have no common deduced type.
    const key_places places{[&](const std::string& base_url) -> std::optional<std::string> {
                                asked = true;
                                EXPECT_EQ(base_url, "https://proxy.example/v1");
                                switch (c.in_keyring) {
                                    case kept::key: return "sk-keyring";
                                    case kept::blank: return " ";
                                    case kept::fault:
                                        // With no variable set, this text ends up after "and" in
                                        // the expected reason; with sk-env set, the error is
                                        // swallowed and the environment's key is used.
                                        throw std::runtime_error("the system keyring could not be read: locked");
                                    case kept::nothing: break;
                                }
                                return std::nullopt;
                            },
                            [&](const char* name) -> const char* {
                                EXPECT_STREQ(name, "OPENAI_API_KEY");
                                return c.variable;
                            }};

    const std::optional<std::string> why = take_api_key(value, places);

    // Holds for failing rows too: a blank variable must leave the key empty, not store the space.
    EXPECT_EQ(value.service.api_key, c.key);
    EXPECT_EQ(asked, c.keyring_asked);
    if (!c.why) {
        // The streamed *why is evaluated only when the expectation fails, that is, when there is a
        // value to read.
        EXPECT_FALSE(why.has_value()) << *why;
        return;
    }
    ASSERT_TRUE(why.has_value());
    std::string expected = c.why;
    // 6 is the length of "{path}". A row with a reason must contain that marker, or find gives
    // npos and replace throws std::out_of_range.
    expected.replace(expected.find("{path}"), 6, path);
    EXPECT_EQ(*why, expected);
}

// Row names become part of the test names through the lambda at the end, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    table, TakeApiKey,
    ::testing::Values(
        source_case{"TheFilesKeyWins", true, "sk-file", key_store::keyring, kept::key, "sk-env", "sk-file", nullptr,
                    false},
        source_case{"TheEnvironmentWhenTheFileHasNone", true, "", key_store::file, kept::key, "sk-env", "sk-env",
                    nullptr, false},
        source_case{"ABlankKeyIsNone", true, "  ", key_store::file, kept::nothing, "sk-env", "sk-env", nullptr, false},
        source_case{"NoKeyAnywhere", true, "", key_store::file, kept::nothing, nullptr, "",
                    "api_key is empty in \"{path}\"", false},
        source_case{"ABlankVariableIsNone", true, "", key_store::file, kept::nothing, " ", "",
                    "api_key is empty in \"{path}\"", false},
        source_case{"TheKeyring", true, "", key_store::keyring, kept::key, "sk-env", "sk-keyring", nullptr, true},
        source_case{"AnEmptyKeyringThenTheEnvironment", true, "", key_store::keyring, kept::nothing, "sk-env", "sk-env",
                    nullptr, true},
        source_case{"ABlankKeyringEntryThenTheEnvironment", true, "", key_store::keyring, kept::blank, "sk-env",
                    "sk-env", nullptr, true},
        source_case{"AnEmptyKeyringAlone", true, "", key_store::keyring, kept::nothing, nullptr, "",
                    "api_key is empty in \"{path}\" and the system keyring holds no key for https://proxy.example/v1",
                    true},
        source_case{"AKeyringThatCannotBeRead", true, "", key_store::keyring, kept::fault, nullptr, "",
                    "api_key is empty in \"{path}\" and the system keyring could not be read: locked", true},
        source_case{"AKeyringThatCannotBeReadThenTheEnvironment", true, "", key_store::keyring, kept::fault, "sk-env",
                    "sk-env", nullptr, true},
        source_case{"NoFileButTheEnvironment", false, "", key_store::file, kept::nothing, "sk-env", "sk-env", nullptr,
                    false},
        source_case{"NoFileAndNoVariable", false, "", key_store::file, kept::nothing, nullptr, "",
                    "there is no config file \"{path}\" and OPENAI_API_KEY is not set", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
