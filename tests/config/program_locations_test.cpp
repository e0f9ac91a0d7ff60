#include "config/program_locations.h"

#include <gtest/gtest.h>

namespace velloquin {
namespace {

struct location_case {
    const char* name;
    location_facts facts;
    const char* config_path;
    const char* logo_path;
};

TEST(ProgramLocations, FollowsTheInvokedPathAndTheExecutable) {
    const std::vector<location_case> cases = {
        {"relative invocation",
         {"./bin/prog", "/home/u", "/opt/vq/bin/prog", false},
         "/home/u/bin/config.ini",
         "/opt/vq/bin/logo.png"},
        {"dot-dot collapsed",
         {"../x/./prog", "/home/u/work", "/home/u/x/prog", false},
         "/home/u/x/config.ini",
         "/home/u/x/logo.png"},
        {"absolute invocation",
         {"/usr/local/bin/prog", "/tmp", "/opt/vq/prog", false},
         "/usr/local/bin/config.ini",
         "/opt/vq/logo.png"},
        {"bare name found through PATH",
         {"prog", "/tmp", "/opt/vq/bin/prog", false},
         "/opt/vq/bin/config.ini",
         "/opt/vq/bin/logo.png"},
        {"macOS bundle keeps the dot-dot",
         {"/Applications/VelloQuin.app/Contents/MacOS/VelloQuin", "/",
          "/Applications/VelloQuin.app/Contents/MacOS/VelloQuin", true},
         "/Applications/VelloQuin.app/Contents/MacOS/../Resources/config.ini",
         "/Applications/VelloQuin.app/Contents/MacOS/../Resources/logo.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const program_locations locations = locate_program_files(c.facts);
        EXPECT_EQ(locations.config_path, c.config_path);
        EXPECT_EQ(locations.logo_path, c.logo_path);
    }
}

TEST(ProgramLocations, RecognisesABundleOnlyOnMacOS) {
    const std::string bundled = "/Applications/VelloQuin.app/Contents/MacOS/VelloQuin";
    EXPECT_TRUE(is_macos_bundle_executable(bundled, true));
    EXPECT_FALSE(is_macos_bundle_executable(bundled, false));
    EXPECT_FALSE(is_macos_bundle_executable("/usr/local/bin/VelloQuin", true));
    EXPECT_FALSE(is_macos_bundle_executable("/opt/Contents/MacOS/VelloQuin", true));
}

TEST(ProgramLocations, CurrentFactsAreAbsolute) {
    const location_facts facts = current_location_facts("some/relative/prog");
    EXPECT_EQ(facts.invoked_path, "some/relative/prog");
    ASSERT_FALSE(facts.working_dir.empty());
    EXPECT_EQ(facts.working_dir.front(), '/');
    ASSERT_FALSE(facts.executable_path.empty());
    EXPECT_EQ(facts.executable_path.front(), '/');
}

}  // namespace
}  // namespace velloquin
