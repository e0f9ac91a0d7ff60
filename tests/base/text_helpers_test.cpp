// The shared string helpers, on the inputs where copies of them used to differ.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

#include "base/loopback_address.h"
#include "base/text_helpers.h"
#include "base/url_host.h"
#include "base/write_all.h"

namespace velloquin {
namespace {

TEST(text_helpers, lower_case_touches_ascii_letters_only) {
    EXPECT_EQ(lower_case("API_Key"), "api_key");
    EXPECT_EQ(lower_case("Gr\xC3\x96\xC3\x9F"
                         "E"),
              "gr\xC3\x96\xC3\x9F"
              "e");  // UTF-8 bytes unchanged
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
    for (const auto& c :
         {host_case{"https://api.openai.com/v1", "api.openai.com"}, host_case{"http://127.0.0.1:8080/v1", "127.0.0.1"},
          host_case{"http://user:secret@localhost:9/v1", "localhost"}, host_case{"http://[::1]:8080/v1", "[::1]"},
          host_case{"https://example.org?x=1", "example.org"}, host_case{"https:///v1", ""},
          host_case{"no scheme", ""}}) {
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

TEST(loopback_address, only_addresses_of_this_machine_count) {
    struct address_case {
        const char* address;
        bool loopback;
    };
    for (const auto& c :
         {address_case{"127.0.0.1", true}, address_case{"127.255.3.4", true}, address_case{"::1", true},
          address_case{"[::1]", true}, address_case{"0:0:0:0:0:0:0:1", true}, address_case{"::ffff:127.0.0.1", true},
          address_case{"127.attacker.example", false}, address_case{"127.0.0.1.nip.io", false},
          address_case{"localhost", false}, address_case{"128.0.0.1", false}, address_case{"10.0.0.5", false},
          address_case{"203.0.113.7", false}, address_case{"::2", false}, address_case{"::ffff:10.0.0.1", false},
          address_case{"0.0.0.0", false}, address_case{"127.1", false}, address_case{"", false},
          address_case{"[127.0.0.1]", false}}) {
        EXPECT_EQ(is_loopback_address(c.address), c.loopback) << c.address;
    }
    EXPECT_FALSE(is_loopback_address(std::string_view("127.0.0.1\0.evil.example", 23)));
}

}  // namespace
}  // namespace velloquin
