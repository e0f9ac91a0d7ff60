// first_paint_probe: starts a windowed program on the current X display and
// measures, from outside the program, the time until its first painted
// window and its resident memory once idle:
//
//   first_paint_probe [--idle-ms N] [--timeout-ms N] -- PROGRAM [ARGS...]
//   -> first_paint_ms=123.45 idle_rss_kb=45678
//
// How: before starting the program the probe watches the root window for new
// top-level windows (SubstructureNotify). Each new one gets an X DAMAGE
// object; the first damage reported on a window that has been mapped is the
// program's first drawing into its window, i.e. the first paint reaching
// the screen. Qt windows have no background of their own (back pixmap
// None), so mapping alone does not count as damage. After the first paint
// the probe waits --idle-ms (default 1500) with the program left alone,
// reads VmRSS from /proc/PID/status, then ends the program with SIGTERM.
// The start time is also passed to the program in VELLOQUIN_BENCH_START_NS
// (CLOCK_MONOTONIC nanoseconds), for programs that report it themselves.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

struct options {
    int idle_ms = 1500;
    int timeout_ms = 20000;
    char** command = nullptr;
};

bool parse(int argc, char** argv, options& parsed) {
    int i = 1;
    for (; i < argc && std::string(argv[i]) != "--"; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string option = argv[i];
        if (option == "--idle-ms")
            parsed.idle_ms = std::atoi(argv[i + 1]);
        else if (option == "--timeout-ms")
            parsed.timeout_ms = std::atoi(argv[i + 1]);
        else
            return false;
    }
    if (i + 1 >= argc) return false;
    parsed.command = argv + i + 1;
    return true;
}

long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct connection_closer {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

pid_t start_program(char** command, clock_type::time_point start) {
    const auto start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch());
    setenv("VELLOQUIN_BENCH_START_NS", std::to_string(start_ns.count()).c_str(), 1);
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    return child;
}

enum class outcome { painted, program_ended, failed };

// Waits for the first damage on a mapped top-level window of the display.
// `damage_notify` is the event code of DamageNotify on this server.
outcome wait_first_paint(xcb_connection_t* connection, std::uint8_t damage_notify, pid_t child,
                         clock_type::time_point deadline) {
    std::set<xcb_window_t> mapped;
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (clock_type::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return outcome::program_ended;
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(raw);
                xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection);
            } else if (type == XCB_MAP_NOTIFY) {
                mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(raw)->window);
            } else if (type == damage_notify) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(raw);
                if (mapped.count(damage->drawable) != 0) return outcome::painted;
            }
        }
        if (xcb_connection_has_error(connection)) return outcome::failed;
        poll(&descriptor, 1, 5);
    }
    return outcome::failed;
}

}  // namespace

int main(int argc, char** argv) {
    options parsed;
    if (!parse(argc, argv, parsed)) {
        std::fprintf(stderr, "usage: first_paint_probe [--idle-ms N] [--timeout-ms N] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::unique_ptr<xcb_connection_t, connection_closer> connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "first_paint_probe: cannot open the X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection.get(), &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
        std::fprintf(stderr, "first_paint_probe: the X server has no DAMAGE extension\n");
        return 1;
    }
    const auto damage_notify = static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
    std::free(
        xcb_damage_query_version_reply(connection.get(), xcb_damage_query_version(connection.get(), 1, 1), nullptr));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection.get(), screen->root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));

    const auto start = clock_type::now();
    const pid_t child = start_program(parsed.command, start);
    if (child < 0) {
        std::perror("first_paint_probe: fork");
        return 1;
    }
    const outcome result =
        wait_first_paint(connection.get(), damage_notify, child, start + std::chrono::milliseconds(parsed.timeout_ms));
    const double paint_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    long rss_kb = -1;
    if (result == outcome::painted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(parsed.idle_ms));
        rss_kb = resident_kb(child);
    }
    if (result != outcome::program_ended) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    if (result != outcome::painted) {
        std::fprintf(stderr, "first_paint_probe: no painted window from %s (%s)\n", parsed.command[0],
                     result == outcome::program_ended ? "it ended first" : "timed out");
        return 1;
    }
    std::printf("first_paint_ms=%.2f idle_rss_kb=%ld\n", paint_ms, rss_kb);
    return 0;
}
