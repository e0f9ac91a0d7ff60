/*
 * Checks when the program reports that no window can open, by giving the check a lookup backed by
 * a map in place of the process environment, so the result does not depend on the machine running
 * the test. One test body runs over a table of environments: on Linux the outcome must match the
 * table, on other platforms no problem may be reported.
 */
#include "window/graphical_session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velloquin {
namespace {

struct session_case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool window_possible;
};

class GraphicalSession : public ::testing::TestWithParam<session_case> {};

TEST_P(GraphicalSession, IsMissingOnlyWithoutADisplayOrAChosenPlatform) {
    const session_case& c = GetParam();
    // As with getenv, nullptr means unset and "" means set to nothing. EmptyDisplay needs the
    // difference: both variables are found there, yet no window is possible.
    const auto problem = missing_graphical_session([&c](const char* name) -> const char* {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    });
#if defined(__linux__)
    ASSERT_EQ(problem.has_value(), !c.window_possible);
    if (problem) {
        EXPECT_EQ(*problem,
                  "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open; "
                  "summarize from the command line with velloquin-cli PAPER.pdf instead");
    }
#else
    EXPECT_FALSE(problem.has_value());
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphicalSession,
                         ::testing::Values(session_case{"Nothing", {{"HOME", "/root"}}, false},
                                           session_case{
                                               "EmptyDisplay", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
                                           session_case{"X11", {{"DISPLAY", ":0"}}, true},
                                           session_case{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                                           session_case{"PlatformChosen", {{"QT_QPA_PLATFORM", "offscreen"}}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
