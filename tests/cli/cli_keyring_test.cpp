// Run by CTest inside a private D-Bus session with a real GNOME Keyring
// (tests/keyring/with_private_keyring.sh): the key kept in the keyring by
// velloquin-cli --set-key is the one its runs send, while config.ini holds
// none, and secret-tool finds it under the documented attributes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

#include "cli/cli_main.h"
#include "keyring/system_keyring.h"
#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;
using ::testing::Not;

// Stores a key with --set-key, then looks for it in three places: config.ini, where the old key
// must be gone; the keyring, read from outside with secret-tool; and the authorization header of a
// later run. The steps share one config.ini and depend on their order, since the later run can
// send the key only after --set-key has stored it. output_of() returns what a shell command wrote
// to standard output and drops its exit status; if popen fails, the result is empty.
std::string output_of(const std::string& command) {
    std::array<char, 256> buffer{};
    std::string output;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) output += buffer.data();
    return output;
}

TEST(CliKeyring, TheKeyKeptBySetKeyIsTheOneARunSends) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("An essay."); });
    const scratch_folder folder("cli-keyring");
    const std::string path = folder.file("config.ini");
    write_whole_file(path, "# mine\n[openai]\napi_key = sk-old-in-file\nkey_store = keyring\nbase_url = " +
                               service.base_url() + "\n");
    // Each call has its own streams and checks that the new key shows in neither output.
    const auto run = [&](std::vector<std::string> arguments, const std::string& input) {
        std::ostringstream out, err;
        std::istringstream in(input);
        cli_environment environment{out, err, false, {}, std::chrono::milliseconds(0)};
        environment.in = &in;
        arguments.insert(arguments.begin(), {"velloquin-cli", "--config", path});
        const int status = run_cli(arguments, environment);
        EXPECT_THAT(out.str() + err.str(), Not(HasSubstr("sk-kept"))) << "the key was shown";
        return std::pair(status, err.str());
    };

    const auto [set_status, set_lines] = run({"--set-key"}, "sk-kept\n");
    ASSERT_EQ(set_status, 0) << set_lines;
    EXPECT_THAT(set_lines, HasSubstr("the system keyring for " + service.base_url()));
    const std::string file = read_whole_file(path);
    EXPECT_EQ(file, "# mine\n[openai]\napi_key =\nkey_store = keyring\nbase_url = " + service.base_url() + "\n");
    // The line feed typed after the key is not part of it. The quotes keep the shell from
    // interpreting the URL.
    EXPECT_EQ(output_of("secret-tool lookup application velloquin base_url '" + service.base_url() + "'"), "sk-kept");

    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"words"});
    const auto [run_status, run_lines] = run({pdf}, "");
    EXPECT_EQ(run_status, 0) << run_lines;
    ASSERT_GT(service.request_count(), 0u);
    EXPECT_EQ(service.requests().back().headers.at("authorization"), "Bearer sk-kept");
    // The entry lives in the keyring, not in the scratch folder, so it has to be removed
    // separately.
    remove_key_from_keyring(service.base_url());
}

}  // namespace
}  // namespace velloquin
