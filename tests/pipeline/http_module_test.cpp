// The window program's way to HTTP: libcurl loaded with the first request
// from velloquin-http.so beside the program. This test program is built the
// same way (no libcurl linked in), so every request below crosses into the
// module, and its failures must come back as the client's own errors.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "chat_client.h"
#include "chat_test_support.h"
#include "fake_service.h"
#include "http_module.h"
#include "pipeline_error.h"
#include "test_paths.h"

namespace velloquin::testing {
namespace {

// Sends requests to a local fake service and gives load_http_module paths it cannot use, checking
// what comes back as a pipeline_error. This helper turns a failing request into its message, or
// "no error" when it succeeds, so that a test can search one string; other exception types pass
// through it and fail the test. The first test depends on order: it looks for libcurl in the
// process before and after its first request, so nothing may have loaded the library earlier.
std::string error_of(chat_client& client, recorder& record) {
    try {
        client.complete(small_request(), "chunk 1 of 2", record.observer());
    } catch (const pipeline_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(http_module, requests_through_the_module_get_answers_and_the_usual_errors) {
    // RTLD_NOLOAD loads nothing and only reports whether the library is already in the process, so
    // null here shows that neither the linker nor an earlier test brought it in.
    ASSERT_EQ(::dlopen("libcurl.so.4", RTLD_NOLOAD | RTLD_LAZY), nullptr) << "libcurl is linked in";

    fake_service service([](const recorded_request&, std::size_t index) {
        return index == 0 ? completion_reply("through the module")
                          : error_reply(404, "The model `gpt-3.5-turbo` does not exist", "invalid_request_error",
                                        "model_not_found");
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    EXPECT_EQ(client.complete(small_request(), "chunk 1 of 2", record.observer()), "through the module");
    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_EQ(service.requests()[0].headers.at("authorization"), std::string("Bearer ") + test_api_key);
    EXPECT_NE(::dlopen("libcurl.so.4", RTLD_NOLOAD | RTLD_LAZY), nullptr) << "the module did not bring libcurl";

    const std::string refused = error_of(client, record);
    EXPECT_NE(refused.find("HTTP 404"), std::string::npos) << refused;
    EXPECT_NE(refused.find("does not exist"), std::string::npos) << refused;
}

TEST(http_module, transport_failures_cross_the_module_as_retryable_connection_failures) {
    int closed_port = 0;
    {
        fake_service gone([](const recorded_request&, std::size_t) { return completion_reply("x"); });
        // The port is read while the service lives; the end of the block destroys the service and
        // leaves a port on which nothing listens.
        closed_port = gone.port();
    }
    recorder record;
    chat_client client(settings_for("http://127.0.0.1:" + std::to_string(closed_port) + "/v1"), record.hooks());
    const std::string message = error_of(client, record);
    EXPECT_NE(message.find("could not connect to 127.0.0.1"), std::string::npos) << message;
    ASSERT_EQ(record.retries().size(), 2u);
    EXPECT_EQ(record.retries()[0].reason, "connection failed");
}

struct unusable_module_case {
    std::string name;
    std::string path;  // empty: a text file written by the test
    std::string expected_part;
};

void PrintTo(const unusable_module_case& c, std::ostream* out) { *out << c.name; }

// dladdr names the file that holds the given address; it returns 0 on failure, and the result is
// then empty.
std::string shared_library_of(const void* symbol) {
    Dl_info info{};
    return ::dladdr(symbol, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

class unusable_module : public ::testing::TestWithParam<unusable_module_case> {};

TEST_P(unusable_module, is_one_line_naming_the_path) {
    const scratch_folder folder("http_module");
    std::string path = GetParam().path;
    if (path.empty()) {
        path = folder.file("velloquin-http.so");
        write_whole_file(path, "not a library\n");
    }
    try {
        load_http_module(path);
        // FAIL() records the failure and returns rather than throwing, so the catch below cannot
        // mistake it for the expected error.
        FAIL() << "loaded " << path;
    } catch (const pipeline_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().expected_part), std::string::npos) << message;
    }
}

// The rows cover three stages: no file at the path, a file the dynamic loader rejects, and a real
// library without the expected entry. "libcurl.so.4" has no slash, so a plain dlopen would search
// the system's library folders; its row demands "missing" instead.
INSTANTIATE_TEST_SUITE_P(
    paths, unusable_module,
    ::testing::Values(
        unusable_module_case{"missing", "/nonexistent/velloquin-http.so", "is missing beside the program"},
        unusable_module_case{"bare_name_never_searched_for", "libcurl.so.4", "is missing beside the program"},
        unusable_module_case{"not_a_library", "", "cannot load"},
        unusable_module_case{"a_library_without_the_entry",
                             shared_library_of(reinterpret_cast<const void*>(&std::strlen)),
                             "is not VelloQuin's HTTP module"}),
    [](const auto& info) { return info.param.name; });

TEST(http_module, is_looked_for_beside_the_program) {
    const std::string expected =
        (std::filesystem::path(VELLOQUIN_BINARY_DIR) / "bin" / http_module_name).string();
    // weakly_canonical resolves links and dots on both sides and accepts a path whose last part
    // does not exist.
    EXPECT_EQ(std::filesystem::weakly_canonical(http_module_beside_program()),
              std::filesystem::weakly_canonical(expected));
}

}  // namespace
}  // namespace velloquin::testing
