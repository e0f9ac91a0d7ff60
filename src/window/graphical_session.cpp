/*
 * Decides from three environment variables whether a window can open, and returns either nothing
 * or the message to show. The lookup is the caller's, so the environment is not read here
 * directly.
 */
#include "window/graphical_session.h"

namespace velloquin {

namespace {

bool is_set(const environment_lookup& lookup, const char* name) {
    const char* value = lookup(name);
    // Null is tested first, as an unset variable has no character to read.
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> missing_graphical_session(const environment_lookup& lookup) {
#if defined(__linux__)
    if (is_set(lookup, "DISPLAY") || is_set(lookup, "WAYLAND_DISPLAY") || is_set(lookup, "QT_QPA_PLATFORM")) {
        return std::nullopt;
    }
    return std::string(
        "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open; "
        "summarize from the command line with velloquin-cli PAPER.pdf instead");
#else
    (void)lookup;
    return std::nullopt;
#endif
}

}  // namespace velloquin
