#pragma once
// Whether a window can open at all. On Linux Qt needs a display server named
// by DISPLAY (X11) or WAYLAND_DISPLAY, unless QT_QPA_PLATFORM chooses a
// platform itself (offscreen, say); without one it aborts with its own
// message about platform plugins.

#include <functional>
#include <optional>
#include <string>

namespace velloquin {

// Looks an environment variable up; null when it is not set (like getenv).
using environment_lookup = std::function<const char*(const char* name)>;

// The problem in one line when there is no graphical session on Linux,
// naming velloquin-cli as the alternative; nothing otherwise (and always
// nothing on other systems). An empty variable counts as unset.
std::optional<std::string> missing_graphical_session(const environment_lookup& lookup);

}  // namespace velloquin
