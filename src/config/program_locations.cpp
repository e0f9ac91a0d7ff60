#include "config/program_locations.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <climits>
#include <cstdlib>
#endif

namespace velloquin {

namespace fs = std::filesystem;

namespace {

// The directory part of `path` made absolute against `working_dir`, with its
// "." and ".." components collapsed.
std::string absolute_directory_of(const std::string& path, const std::string& working_dir) {
    fs::path p(path);
    if (p.is_relative()) p = fs::path(working_dir) / p;
    return p.lexically_normal().parent_path().string();
}

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// `name` beside the executable, else in `installed_folder` (a path from the
// executable's folder), whichever exists first; nothing when in neither.
std::optional<std::string> first_existing(const location_facts& facts, const std::string& installed_folder,
                                          const std::string& name) {
    const std::string executable_dir = absolute_directory_of(facts.executable_path, facts.working_dir);
    const std::string candidates[] = {join(executable_dir, name),
                                      (fs::path(executable_dir) / installed_folder / name).lexically_normal().string()};
    for (const std::string& candidate : candidates) {
        if (facts.file_exists && facts.file_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string executable_path_of_process() {
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    buffer.resize(buffer.find('\0'));
    char resolved[PATH_MAX];
    return realpath(buffer.c_str(), resolved) ? std::string(resolved) : buffer;
#else
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
#endif
}

bool exists(const location_facts& facts, const std::string& path) {
    return facts.file_exists && facts.file_exists(path);
}

// Whether the program runs from the system's layout: its PDF reader lies in
// ../libexec/velloquin/ rather than beside it (a build tree, a plain folder).
bool in_installed_layout(const location_facts& facts) {
    const std::string reader = locate_helper_program(facts, std::string(pdf_text_helper_name));
    return !reader.empty() &&
           fs::path(reader).parent_path() != absolute_directory_of(facts.executable_path, facts.working_dir);
}

// The file beside the program, else the user's own, else where a new one
// goes. An installed program's folder is never chosen for a new file: one
// made there by root (/usr/bin/config.ini) would win over every user's own.
std::string chosen_config_path(const location_facts& facts, const std::string& beside) {
    const std::string own = user_config_path(facts);
    if (exists(facts, beside) || own.empty()) return beside;
    if (exists(facts, own)) return own;
    if (in_installed_layout(facts)) return own;
    const bool writable = !facts.folder_writable || facts.folder_writable(fs::path(beside).parent_path().string());
    return writable ? beside : own;
}

// $XDG_CONFIG_HOME when absolute (the XDG rule: a relative one is ignored),
// else ~/.config.
std::string config_home_of_process() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return join(home, ".config");
    return {};
}

}  // namespace

program_locations locate_program_files(const location_facts& facts) {
    if (facts.macos_bundle) {
        // <bundle>/Contents/MacOS/<exe> -> <bundle>/Contents/MacOS/../Resources/...
        // The ".." stays in the string on purpose.
        const std::string resources =
            join(join(fs::path(facts.executable_path).parent_path().string(), ".."), "Resources");
        return {join(resources, "config.ini"), join(resources, "logo.png"), {}};
    }
    // A program found through PATH is invoked by bare name; its invoked path
    // is then the executable itself rather than a file in the working directory.
    const bool bare_name = facts.invoked_path.find('/') == std::string::npos;
    const std::string& invoked =
        bare_name && !facts.executable_path.empty() ? facts.executable_path : facts.invoked_path;
    return {chosen_config_path(facts, join(absolute_directory_of(invoked, facts.working_dir), "config.ini")),
            first_existing(facts, "../share/velloquin", "logo.png")
                .value_or(join(absolute_directory_of(facts.executable_path, facts.working_dir), "logo.png")),
            system_defaults_path};
}

std::string user_config_path(const location_facts& facts) {
    if (facts.user_config_home.empty()) return {};
    return join(join(facts.user_config_home, "VelloQuin"), "config.ini");
}

std::string locate_helper_program(const location_facts& facts, const std::string& name) {
    return first_existing(facts, "../libexec/velloquin", name).value_or("");
}

bool is_macos_bundle_executable(const std::string& executable_path, bool built_for_macos) {
    if (!built_for_macos) return false;
    const fs::path dir = fs::path(executable_path).parent_path();
    const fs::path contents = dir.parent_path();
    const fs::path bundle = contents.parent_path();
    return dir.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app";
}

location_facts current_location_facts(const char* argv0) {
    location_facts facts;
    facts.invoked_path = argv0 ? argv0 : "";
    std::error_code error;
    facts.working_dir = fs::current_path(error).string();
    if (error) facts.working_dir = "/";
    facts.executable_path = executable_path_of_process();
    if (facts.executable_path.empty()) facts.executable_path = fs::absolute(facts.invoked_path, error).string();
#if defined(__APPLE__)
    facts.macos_bundle = is_macos_bundle_executable(facts.executable_path, true);
#else
    facts.macos_bundle = false;
#endif
    facts.file_exists = [](const std::string& path) {
        std::error_code ignored;
        return fs::is_regular_file(path, ignored);
    };
    facts.user_config_home = config_home_of_process();
    facts.folder_writable = [](const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; };
    return facts;
}

}  // namespace velloquin
