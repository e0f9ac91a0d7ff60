#include "http_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "pipeline_error.h"
#include "program_locations.h"

namespace velloquin {

namespace {

using entry_function = http_post_function (*)();

std::string in_quotes(const std::string& path) { return "\"" + path + "\""; }

std::string loader_error() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

http_post_function open_module(const std::string& path) {
    // Only by a full path: a bare name would be looked up in the library
    // search path, which the environment can change.
    if (!std::filesystem::path(path).is_absolute() || ::access(path.c_str(), F_OK) != 0) {
        throw pipeline_error("cannot send requests: " + std::string(http_module_name) +
                             " is missing beside the program (" + in_quotes(path) + "); reinstall it");
    }
    // Kept loaded for the rest of the process: the function is used until
    // the end.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw pipeline_error("cannot send requests: cannot load " + in_quotes(path) + ": " + loader_error());
    }
    void* entry = ::dlsym(module, http_module_entry);
    if (entry == nullptr) {
        throw pipeline_error("cannot send requests: " + in_quotes(path) + " is not VelloQuin's HTTP module (no " +
                             std::string(http_module_entry) + ")");
    }
    return reinterpret_cast<entry_function>(entry)();
}

}  // namespace

std::string http_module_beside_program() {
    const std::string executable = current_location_facts(nullptr).executable_path;
    if (executable.empty()) return http_module_name;  // refused by load_http_module: not a full path
    return (std::filesystem::path(executable).parent_path() / http_module_name).string();
}

http_post_function load_http_module(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, http_post_function> loaded;
    const std::lock_guard lock(mutex);
    if (const auto found = loaded.find(path); found != loaded.end()) return found->second;
    const http_post_function post = open_module(path);
    loaded.emplace(path, post);
    return post;
}

}  // namespace velloquin
