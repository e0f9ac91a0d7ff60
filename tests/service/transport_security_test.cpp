// What may leave the machine and when: plain http only to this machine and
// never through a proxy, bounded time against a trickling server, secrets
// redacted before a message is cut, empty answers refused, only requests
// that went out counted.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/run_error.h"
#include "base/write_all.h"
#include "service/setup_check.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"

namespace velloquin::testing {
namespace {

using std::chrono::milliseconds;

const fake_reply ok = completion_reply("the summary");

struct outcome {
    std::optional<std::string> answer;
    std::string error;
};

outcome complete_once(chat_client& client, recorder& record) {
    outcome result;
    try {
        result.answer = client.complete(small_request(), "chunk 2 of 5", record.observer());
    } catch (const run_error& e) {
        result.error = e.what();
    }
    return result;
}

// The loopback check of plain http sees the address the seam hands it in
// place of 127.0.0.1: nothing reaches the service unless it is this machine.
struct address_case {
    const char* seen;
    bool sent;
};

void PrintTo(const address_case& c, std::ostream* out) { *out << c.seen; }

class connected_address : public ::testing::TestWithParam<address_case> {};

TEST_P(connected_address, decides_whether_the_request_leaves) {
    const address_case& c = GetParam();
    fake_service service([](const recorded_request&, std::size_t) { return ok; });
    recorder record;
    transfer_limits limits = recorder::small_limits();
    std::vector<std::string> connected;
    limits.seen_address = [&](const std::string& address) {
        connected.push_back(address);
        return std::string(c.seen);
    };
    chat_client client(settings_for(service.base_url()), record.hooks(limits));
    const outcome result = complete_once(client, record);

    ASSERT_EQ(connected.size(), 1u) << "the check runs once, and is not retried";
    EXPECT_EQ(connected[0], "127.0.0.1");
    if (c.sent) {
        EXPECT_EQ(result.answer, "the summary") << result.error;
        EXPECT_EQ(service.request_count(), 1u);
        return;
    }
    EXPECT_FALSE(result.answer);
    EXPECT_EQ(service.request_count(), 0u) << "a byte of the request reached the service";
    EXPECT_EQ(client.totals().requests, 0);
    EXPECT_TRUE(record.retries().empty());
    EXPECT_EQ(result.error, "chunk 2 of 5: 127.0.0.1 is at " + std::string(*c.seen ? c.seen : "an unknown address") +
                                ", which is not this machine; plain http:// goes only to a server on this machine, so "
                                "nothing was sent");
}

INSTANTIATE_TEST_SUITE_P(table, connected_address,
                         ::testing::Values(address_case{"203.0.113.7", false}, address_case{"10.0.0.1", false},
                                           address_case{"2001:db8::1", false}, address_case{"::ffff:10.0.0.1", false},
                                           address_case{"", false}, address_case{"127.0.0.2", true},
                                           address_case{"::1", true}),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// Sets an environment variable for the life of the object.
class environment_variable {
public:
    environment_variable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~environment_variable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    environment_variable(const environment_variable&) = delete;
    environment_variable& operator=(const environment_variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class proxy_variable : public ::testing::TestWithParam<const char*> {};

TEST_P(proxy_variable, never_carries_a_plain_http_request) {
    fake_service proxy([](const recorded_request&, std::size_t) { return completion_reply("from the proxy"); });
    fake_service service([](const recorded_request&, std::size_t) { return ok; });
    const environment_variable variable(GetParam(), "http://127.0.0.1:" + std::to_string(proxy.port()));
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    const outcome result = complete_once(client, record);
    EXPECT_EQ(result.answer, "the summary") << result.error;
    EXPECT_EQ(proxy.request_count(), 0u);
    EXPECT_EQ(service.request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(table, proxy_variable, ::testing::Values("http_proxy", "ALL_PROXY", "all_proxy"));

// A listener on 127.0.0.1 that records the first line and the headers of
// each connection, then closes it: a stand-in for an HTTPS proxy.
class connect_recorder {
public:
    connect_recorder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("connect recorder: cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~connect_recorder() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    connect_recorder(const connect_recorder&) = delete;
    connect_recorder& operator=(const connect_recorder&) = delete;

    int port() const { return port_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            const int connection = ::accept(fd_, nullptr, nullptr);
            if (connection < 0) return;
            std::string head;
            char buffer[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(head);
            }
            const std::string refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            write_all(connection, refusal);  // a client that went away needs no answer
            ::close(connection);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

TEST(proxy_variable, an_https_request_goes_through_the_proxy_in_a_tunnel) {
    connect_recorder proxy;
    const environment_variable variable("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    const environment_variable no_exceptions("no_proxy", "");
    const environment_variable no_exceptions_either("NO_PROXY", "");
    recorder record;
    chat_client client(settings_for("https://api.example.invalid/v1"), record.hooks());
    const outcome result = complete_once(client, record);
    EXPECT_FALSE(result.answer);
    const auto requests = proxy.requests();
    ASSERT_FALSE(requests.empty()) << result.error;
    for (const std::string& request : requests) {
        EXPECT_EQ(request.rfind("CONNECT api.example.invalid:443 HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_EQ(request.find(test_api_key), std::string::npos) << "the proxy saw the key";
    }
}

// A trickle of bytes does not hold a request: each stretch of the window must
// move its bytes, while a silent wait for the answer keeps its own bound.
struct pace_case {
    const char* name;
    milliseconds trickle;
    std::optional<std::string> answer;
    std::string error_part;
};

void PrintTo(const pace_case& c, std::ostream* out) { *out << c.name; }

class transfer_pace : public ::testing::TestWithParam<pace_case> {};

TEST_P(transfer_pace, a_trickle_is_a_retryable_stall) {
    const pace_case& c = GetParam();
    fake_reply reply = ok;
    reply.trickle = c.trickle;
    fake_service service([&reply](const recorded_request&, std::size_t) { return reply; });
    recorder record;
    // Silence bound 1.5 s, never reached by a byte every 100 ms; 20 bytes per
    // 600 ms are needed.
    transfer_limits limits{milliseconds(2000), milliseconds(1500), milliseconds(30000)};
    limits.slow_window = milliseconds(600);
    limits.slow_window_bytes = 20;
    chat_client client(settings_for(service.base_url()), record.hooks(limits));
    const outcome result = complete_once(client, record);
    EXPECT_EQ(result.answer, c.answer) << result.error;
    if (c.answer) return;
    EXPECT_EQ(service.request_count(), 3u);
    EXPECT_EQ(client.totals().requests, 3);
    ASSERT_EQ(record.retries().size(), 2u);
    EXPECT_EQ(record.retries()[0].reason, "timed out");
    EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    table, transfer_pace,
    ::testing::Values(pace_case{"one_byte_every_100_ms", milliseconds(100), std::nullopt,
                                "fewer than 20 bytes moved to or from 127.0.0.1 in 600 ms, so the request was "
                                "abandoned (after 3 attempts)"},
                      pace_case{"a_byte_every_2_ms_is_fast_enough", milliseconds(2), "the summary", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(request_bound, counts_every_attempt_and_every_wait) {
    struct bound_case {
        const char* name;
        fake_reply reply;
        milliseconds bound;
        std::string error_part;
    };
    fake_reply slow = ok;
    slow.delay = milliseconds(5000);
    fake_reply busy = error_reply(503, "Overloaded.", "server_error");
    busy.headers.emplace_back("Retry-After", "2");
    const std::vector<bound_case> cases = {
        {"an attempt is cut at the bound", slow, milliseconds(700),
         "chunk 2 of 5: no answer within 700 ms, attempts and waits included"},
        {"a wait that would pass the bound is not waited", busy, milliseconds(1500),
         "chunk 2 of 5: HTTP 503: Overloaded.; not tried again: one request may take at most 1.5 s, attempts and "
         "waits included"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_service service([&c](const recorded_request&, std::size_t) { return c.reply; });
        recorder record;
        transfer_limits limits{milliseconds(2000), milliseconds(10000), milliseconds(10000)};
        limits.request = c.bound;
        chat_client client(settings_for(service.base_url()), record.hooks(limits));
        const auto start = std::chrono::steady_clock::now();
        const outcome result = complete_once(client, record);
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
        EXPECT_EQ(result.error, c.error_part);
        EXPECT_EQ(service.request_count(), 1u);
        EXPECT_TRUE(record.waits().empty());
    }
}

TEST(request_bound, defaults_are_a_minute_at_a_byte_a_second_and_fifteen_minutes_a_request) {
    const transfer_limits limits;
    EXPECT_EQ(limits.slow_window, milliseconds(60000));
    EXPECT_EQ(limits.slow_window_bytes, 60u);
    EXPECT_EQ(limits.request, milliseconds(15 * 60 * 1000));
}

// The secret is replaced before the service's words are cut or collapsed:
// neither half of it may show.
struct echo_case {
    const char* name;
    std::string secret;
    fake_reply reply;
};

void PrintTo(const echo_case& c, std::ostream* out) { *out << c.name; }

class secret_echo : public ::testing::TestWithParam<echo_case> {};

TEST_P(secret_echo, never_shows_even_part_of_the_secret) {
    const echo_case& c = GetParam();
    fake_service service([&c](const recorded_request&, std::size_t) { return c.reply; });
    service_settings settings = settings_for(service.base_url());
    settings.api_key = c.secret;
    settings.base_url = "http://reader:pw-Zq81Lm@127.0.0.1:" + std::to_string(service.port()) + "/v1";
    recorder record;
    chat_client client(settings, record.hooks());
    const outcome result = complete_once(client, record);
    ASSERT_FALSE(result.answer);
    for (const std::string& secret : {c.secret, std::string("pw-Zq81Lm")}) {
        const std::string first_half = secret.substr(0, secret.size() / 2);
        const std::string second_half = secret.substr(secret.size() / 2);
        EXPECT_EQ(result.error.find(first_half), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(second_half), std::string::npos) << result.error;
    }
}

const std::string key = test_api_key;
const std::string key_with_tab = "sk-tab\tQ7fA9xLmZ2pR4tV8";

INSTANTIATE_TEST_SUITE_P(
    table, secret_echo,
    ::testing::Values(echo_case{"key_at_the_cut_of_the_message", key,
                                error_reply(400, std::string(290, 'm') + " " + key, "invalid_request_error")},
                      echo_case{"key_at_the_cut_of_the_code", key,
                                error_reply(400, "bad", "invalid_request_error", std::string(50, 'c') + key)},
                      echo_case{
                          "key_with_a_tab_echoed_in_json", key_with_tab,
                          error_reply(401, "Incorrect API key provided: " + key_with_tab, "invalid_request_error")},
                      echo_case{"key_after_much_whitespace_in_a_page", key,
                                [] {
                                    fake_reply page = error_reply(502, "", "");
                                    page.body = std::string(70000, ' ') + key + " bad gateway";
                                    page.content_type = "text/plain";
                                    return page;
                                }()},
                      echo_case{"key_at_the_cut_of_a_refusal", key,
                                [] {
                                    fake_reply refusal = ok;
                                    refusal.body = R"({"choices":[{"message":{"content":null,"refusal":")" +
                                                   std::string(95, 'r') + key + R"("}}]})";
                                    return refusal;
                                }()},
                      echo_case{"password_of_base_url_in_a_not_found", key,
                                error_reply(404, "no such route", "invalid_request_error")},
                      echo_case{"password_echoed_at_the_cut", key,
                                error_reply(400, std::string(296, 'p') + " pw-Zq81Lm", "invalid_request_error")}),
    [](const auto& info) { return std::string(info.param.name); });

// The same for the set-up check: a model list, or the key probe of a
// service without one, that answers with a page echoing the key where its
// excerpt is cut.
struct check_echo_case {
    const char* name;
    fake_reply models;     // the answer to GET /models
    fake_reply key_probe;  // the answer to the chat request that checks the key
};

void PrintTo(const check_echo_case& c, std::ostream* out) { *out << c.name; }

class secret_echo_in_a_check : public ::testing::TestWithParam<check_echo_case> {};

fake_reply page_echoing(long status, const std::string& secret) {
    fake_reply page = error_reply(status, "", "");
    // The excerpt holds the first 60 bytes: the key starts at 45.
    page.body = std::string(45, '-') + secret + " refused";
    page.content_type = "text/plain";
    return page;
}

TEST_P(secret_echo_in_a_check, never_shows_even_part_of_the_key) {
    const check_echo_case& c = GetParam();
    fake_service service([&c](const recorded_request& request, std::size_t) {
        return asks_for_models(request) ? c.models : c.key_probe;
    });
    recorder record;
    const setup_check result = check_service_setup(settings_for(service.base_url()), record.hooks(), record.observer());
    ASSERT_FALSE(result.key_ok()) << "the echo was taken for an answer";
    const std::string key = test_api_key;
    for (const std::string& line : {result.key, result.chunk_model, result.final_model}) {
        EXPECT_EQ(line.find(key.substr(0, 6)), std::string::npos) << line;
        EXPECT_EQ(line.find(key.substr(key.size() / 2)), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(table, secret_echo_in_a_check,
                         ::testing::Values(check_echo_case{"model_list_not_json", page_echoing(200, test_api_key), ok},
                                           check_echo_case{"key_probe_not_json",
                                                           error_reply(404, "no such route", "invalid_request_error"),
                                                           page_echoing(400, test_api_key)}),
                         [](const auto& info) { return std::string(info.param.name); });

class empty_answer : public ::testing::TestWithParam<std::string> {};

TEST_P(empty_answer, fails_at_once_without_a_retry) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply(GetParam()); });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    const outcome result = complete_once(client, record);
    EXPECT_FALSE(result.answer);
    EXPECT_EQ(result.error, "chunk 2 of 5: HTTP 200 but the service returned an empty answer");
    EXPECT_EQ(service.request_count(), 1u);
    EXPECT_TRUE(record.waits().empty());
    EXPECT_EQ(client.totals().requests, 1);
}

INSTANTIATE_TEST_SUITE_P(table, empty_answer, ::testing::Values("", " ", "\n\n", " \t\r\n "));

TEST(totals, count_only_requests_that_went_out) {
    int closed_port = 0;
    {
        fake_service gone([](const recorded_request&, std::size_t) { return ok; });
        closed_port = gone.port();
    }
    recorder record;
    chat_client client(settings_for("http://127.0.0.1:" + std::to_string(closed_port) + "/v1"), record.hooks());
    const outcome result = complete_once(client, record);
    EXPECT_NE(result.error.find("could not connect to 127.0.0.1"), std::string::npos) << result.error;
    EXPECT_EQ(record.retries().size(), 2u);
    EXPECT_EQ(client.totals().requests, 0);
}

TEST(totals, are_counted_in_words_that_agree_with_the_number) {
    struct totals_case {
        chat_totals totals;
        const char* text;
    };
    for (const auto& c : {totals_case{{1, 1, 1, true}, "1 request, 1 prompt token, 1 completion token"},
                          totals_case{{2, 0, 5, true}, "2 requests, 0 prompt tokens, 5 completion tokens"},
                          totals_case{{1, 0, 0, false}, "1 request"}, totals_case{{0, 0, 0, false}, "0 requests"}}) {
        EXPECT_EQ(describe_totals(c.totals), c.text);
    }
}

}  // namespace
}  // namespace velloquin::testing
