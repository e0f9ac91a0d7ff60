#pragma once
// Where the program looks for config.ini, logo.png and the programs it runs.

#include <functional>
#include <string>
#include <string_view>

namespace velloquin {

// The facts the location rule depends on, gathered once at start-up. Kept
// separate from the rule so both branches can be exercised on any platform.
struct location_facts {
    std::string invoked_path;     // argv[0] as the user invoked the program
    std::string working_dir;      // current working directory, absolute
    std::string executable_path;  // absolute path of the running executable
    bool macos_bundle = false;    // running from a packaged macOS application
    // Whether a regular file lies at a path; unset: none does.
    std::function<bool(const std::string& path)> file_exists = nullptr;
    // The user's own config folder: $XDG_CONFIG_HOME when absolute, else
    // ~/.config; empty when there is no home.
    std::string user_config_home{};
    // Whether a new file can be made in a folder; unset: it can.
    std::function<bool(const std::string& folder)> folder_writable = nullptr;
};

// The program that reads a PDF in a process of its own, installed beside
// VelloQuin and velloquin-cli or in the system's libexec/velloquin/.
inline constexpr std::string_view pdf_text_helper_name = "velloquin-pdf-text";

// The system's defaults under every user's config.ini (see settings.h).
inline constexpr const char* system_defaults_path = "/etc/velloquin/config.ini";

struct program_locations {
    std::string config_path;
    std::string logo_path;        // where logo.png lies; beside the executable when it lies nowhere
    std::string defaults_path{};  // the system's defaults; empty: none (a macOS bundle)
};

// Pure: computes both paths from the facts. config.ini is the first that
// exists of: beside the program as invoked, then the user's own
// <user_config_home>/VelloQuin/config.ini. When neither exists, it is where a
// new one goes: beside the program when that folder is writable and the
// program is not in the system's layout (its reader in ../libexec/velloquin/),
// else the user's own. logo.png lies beside the executable (a build tree, a plain
// folder), or else in an installed layout's share/velloquin/ beside its bin/
// (/usr/bin/../share/velloquin/logo.png). The system's defaults lie at
// system_defaults_path.
program_locations locate_program_files(const location_facts& facts);

// "<user_config_home>/VelloQuin/config.ini"; empty without a user config home.
std::string user_config_path(const location_facts& facts);

// Pure: where the program `name` that the front ends run lies: beside the
// executable, or else in an installed layout's libexec/velloquin/ beside its
// bin/; "" when in neither.
std::string locate_helper_program(const location_facts& facts, const std::string& name);

// True when `executable_path` lies in <bundle>.app/Contents/MacOS and the
// program was built for macOS.
bool is_macos_bundle_executable(const std::string& executable_path, bool built_for_macos);

// Reads the facts of the running process (argv[0], cwd, /proc/self/exe or the
// macOS equivalent, $XDG_CONFIG_HOME and $HOME, and the file system).
location_facts current_location_facts(const char* argv0);

}  // namespace velloquin
