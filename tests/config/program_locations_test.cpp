#include "config/program_locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

// The files that exist, as a facts predicate.
std::function<bool(const std::string&)> files(std::set<std::string> existing) {
    return [existing = std::move(existing)](const std::string& path) { return existing.count(path) > 0; };
}

struct config_case {
    const char* name;
    std::set<std::string> existing;
    bool beside_writable;
    const char* user_config_home;
    const char* config_path;
};

// Beside the program first, then the user's own file; with neither, a new
// file goes beside the program when it can and the program is not in the
// system's layout (its reader in ../libexec/velloquin/), else to the user's
// own folder: root running /usr/bin/VelloQuin can write /usr/bin, but a file
// made there would win over every user's own.
TEST(ProgramLocations, LooksForConfigBesideTheProgramThenInTheUsersFolder) {
    const std::string beside = "/opt/vq/bin/config.ini";
    const std::string own = "/home/u/.config/VelloQuin/config.ini";
    const std::string reader_beside = "/opt/vq/bin/velloquin-pdf-text";
    const std::string reader_installed = "/opt/vq/libexec/velloquin/velloquin-pdf-text";
    const std::vector<config_case> cases = {
        {"beside the program", {beside}, false, "/home/u/.config", "/opt/vq/bin/config.ini"},
        {"both: beside wins", {beside, own}, true, "/home/u/.config", "/opt/vq/bin/config.ini"},
        {"the user's own", {own}, true, "/home/u/.config", "/home/u/.config/VelloQuin/config.ini"},
        {"neither, writable folder", {}, true, "/home/u/.config", "/opt/vq/bin/config.ini"},
        {"neither, read-only folder", {}, false, "/home/u/.config", "/home/u/.config/VelloQuin/config.ini"},
        {"neither, no home", {}, false, "", "/opt/vq/bin/config.ini"},
        {"XDG_CONFIG_HOME elsewhere", {"/x/VelloQuin/config.ini"}, true, "/x", "/x/VelloQuin/config.ini"},
        {"neither, reader beside, writable folder", {reader_beside}, true, "/home/u/.config", "/opt/vq/bin/config.ini"},
        {"neither, installed layout, writable folder",
         {reader_installed},
         true,
         "/home/u/.config",
         "/home/u/.config/VelloQuin/config.ini"},
        {"neither, reader in both places, writable folder",
         {reader_beside, reader_installed},
         true,
         "/home/u/.config",
         "/opt/vq/bin/config.ini"},
        {"installed layout, file beside",
         {beside, reader_installed},
         true,
         "/home/u/.config",
         "/opt/vq/bin/config.ini"},
        {"installed layout, both: beside wins",
         {beside, own, reader_installed},
         false,
         "/home/u/.config",
         "/opt/vq/bin/config.ini"},
        {"installed layout, no home", {reader_installed}, true, "", "/opt/vq/bin/config.ini"},
    };
    for (const config_case& c : cases) {
        SCOPED_TRACE(c.name);
        location_facts facts{"/opt/vq/bin/prog", "/tmp", "/opt/vq/bin/prog", false};
        facts.file_exists = files(c.existing);
        facts.user_config_home = c.user_config_home;
        std::vector<std::string> asked;
        facts.folder_writable = [&asked, writable = c.beside_writable](const std::string& folder) {
            asked.push_back(folder);
            return writable;
        };
        EXPECT_EQ(locate_program_files(facts).config_path, c.config_path);
        for (const std::string& folder : asked) EXPECT_EQ(folder, "/opt/vq/bin");
    }
}

TEST(ProgramLocations, TheUsersConfigHomeIsAbsolute) {
    const location_facts facts = current_location_facts("prog");
    if (facts.user_config_home.empty()) GTEST_SKIP() << "no home here";
    EXPECT_EQ(facts.user_config_home.front(), '/');
    EXPECT_EQ(user_config_path(facts), facts.user_config_home + "/VelloQuin/config.ini");
}

struct installed_case {
    const char* name;
    const char* executable_path;
    std::set<std::string> existing;
    const char* logo_path;
    const char* reader_path;
};

TEST(ProgramLocations, FindsLogoAndReaderBesideTheExecutableThenInTheInstalledLayout) {
    const std::vector<installed_case> cases = {
        {"build tree: both beside",
         "/src/build/bin/VelloQuin",
         {"/src/build/bin/logo.png", "/src/build/bin/velloquin-pdf-text"},
         "/src/build/bin/logo.png",
         "/src/build/bin/velloquin-pdf-text"},
        {"Debian package",
         "/usr/bin/VelloQuin",
         {"/usr/share/velloquin/logo.png", "/usr/libexec/velloquin/velloquin-pdf-text"},
         "/usr/share/velloquin/logo.png",
         "/usr/libexec/velloquin/velloquin-pdf-text"},
        {"beside wins over the installed layout",
         "/opt/vq/bin/VelloQuin",
         {"/opt/vq/bin/logo.png", "/opt/vq/share/velloquin/logo.png", "/opt/vq/bin/velloquin-pdf-text",
          "/opt/vq/libexec/velloquin/velloquin-pdf-text"},
         "/opt/vq/bin/logo.png",
         "/opt/vq/bin/velloquin-pdf-text"},
        {"each file found on its own",
         "/home/u/.local/bin/velloquin-cli",
         {"/home/u/.local/bin/velloquin-pdf-text", "/home/u/.local/share/velloquin/logo.png"},
         "/home/u/.local/share/velloquin/logo.png",
         "/home/u/.local/bin/velloquin-pdf-text"},
        {"a folder named like the other kind is not looked in",
         "/usr/bin/VelloQuin",
         {"/usr/libexec/velloquin/logo.png", "/usr/share/velloquin/velloquin-pdf-text", "/usr/logo.png"},
         "/usr/bin/logo.png",
         ""},
        {"nowhere: the logo is named beside the executable, the reader not at all",
         "/usr/bin/VelloQuin",
         {},
         "/usr/bin/logo.png",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        location_facts facts{"VelloQuin", "/tmp", c.executable_path, false, files(c.existing)};
        EXPECT_EQ(locate_program_files(facts).logo_path, c.logo_path);
        EXPECT_EQ(locate_program_files(facts).config_path,
                  std::filesystem::path(c.executable_path).parent_path().string() + "/config.ini");
        EXPECT_EQ(locate_helper_program(facts, "velloquin-pdf-text"), c.reader_path);
    }
}

TEST(ProgramLocations, CurrentFactsSeeRegularFilesOnly) {
    const location_facts facts = current_location_facts("prog");
    ASSERT_TRUE(facts.file_exists);
    EXPECT_TRUE(facts.file_exists(facts.executable_path));
    EXPECT_FALSE(facts.file_exists("/"));
    EXPECT_FALSE(facts.file_exists(facts.executable_path + ".absent"));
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
