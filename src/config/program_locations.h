#pragma once
// Where the program looks for config.ini and logo.png.

#include <string>

namespace velloquin {

// The facts the location rule depends on, gathered once at start-up. Kept
// separate from the rule so both branches can be exercised on any platform.
struct location_facts {
    std::string invoked_path;     // argv[0] as the user invoked the program
    std::string working_dir;      // current working directory, absolute
    std::string executable_path;  // absolute path of the running executable
    bool macos_bundle = false;    // running from a packaged macOS application
};

struct program_locations {
    std::string config_path;
    std::string logo_path;
};

// Pure: computes both paths from the facts.
program_locations locate_program_files(const location_facts& facts);

// True when `executable_path` lies in <bundle>.app/Contents/MacOS and the
// program was built for macOS.
bool is_macos_bundle_executable(const std::string& executable_path, bool built_for_macos);

// Reads the facts of the running process (argv[0], cwd, /proc/self/exe or the
// macOS equivalent).
location_facts current_location_facts(const char* argv0);

}  // namespace velloquin
