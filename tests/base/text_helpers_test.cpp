// The shared string helpers, on the inputs where copies of them used to differ.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

#include "text_helpers.h"

namespace velloquin {
namespace {

TEST(text_helpers, lower_case_touches_ascii_letters_only) {
    EXPECT_EQ(lower_case("API_Key"), "api_key");
    EXPECT_EQ(lower_case("Gr\xC3\x96\xC3\x9F" "E"), "gr\xC3\x96\xC3\x9F" "e");  // UTF-8 bytes unchanged
}

TEST(text_helpers, trimmed_drops_every_ascii_blank_at_both_ends) {
    EXPECT_EQ(trimmed(" \t\r\n\f\vkey = value \t\r\n"), "key = value");
    EXPECT_EQ(trimmed(" \t "), "");
    EXPECT_EQ(trimmed("a"), "a");
}

TEST(text_helpers, seconds_text_shows_fractions_only_when_there_are_some) {
    struct seconds_case {
        long long ms;
        const char* text;
    };
    for (const auto& c : {seconds_case{120000, "120 s"}, seconds_case{3000, "3 s"}, seconds_case{500, "500 ms"},
                          seconds_case{1500, "1.5 s"}, seconds_case{1005, "1.005 s"}, seconds_case{0, "0 s"}}) {
        EXPECT_EQ(seconds_text(std::chrono::milliseconds(c.ms)), c.text) << c.ms;
    }
}

TEST(text_helpers, url_host_takes_the_host_alone) {
    struct host_case {
        const char* url;
        const char* host;
    };
    for (const auto& c : {host_case{"https://api.openai.com/v1", "api.openai.com"},
                          host_case{"http://127.0.0.1:8080/v1", "127.0.0.1"},
                          host_case{"http://user:secret@localhost:9/v1", "localhost"},
                          host_case{"http://[::1]:8080/v1", "[::1]"},
                          host_case{"https://example.org?x=1", "example.org"},
                          host_case{"https:///v1", ""}, host_case{"no scheme", ""}}) {
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
    }
}

TEST(text_helpers, write_all_goes_on_after_short_writes_and_interruptions) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int calls = 0;
    const int result = write_all(fds[1], "abcdef", [&calls](int fd, const char* data, std::size_t) -> ssize_t {
        if (++calls == 2) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, 2);
    });
    ::close(fds[1]);
    char buffer[16] = {};
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "abcdef");
}

TEST(text_helpers, write_all_reports_the_failing_call) {
    EXPECT_EQ(write_all(-1, "x"), EBADF);
    EXPECT_EQ(write_all(1, "x", [](int, const char*, std::size_t) -> ssize_t { return 0; }), EIO);
}

}  // namespace
}  // namespace velloquin
