// velloquin-cli on a system set up short of something: without the
// certificate authorities' bundle (a minimal Debian without ca-certificates),
// every https request fails, and the message says which package to install.
// The bundle is hidden in a mount namespace of the program's own
// (unshare -m), which needs the right to mount: without it the test is
// skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "support/fake_service.h"
#include "support/terminal_program.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;

TEST(CliSetUp, AMissingCertificateBundleNamesThePackage) {
    if (!std::filesystem::exists("/etc/ssl/certs")) GTEST_SKIP() << "no /etc/ssl/certs to hide";
    scratch_folder folder("cli-setup");
    // Any listener will do: the bundle is read before the TLS handshake.
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("never"); });
    std::string url = service.base_url();
    url.replace(0, 4, "https");
    const std::string config = folder.file("config.ini");
    write_whole_file(config, "[openai]\napi_key = sk-setup-secret\nbase_url = " + url + "\njournal = off\n");
    std::filesystem::create_directory(folder.file("no-certificates"));
    const std::string program = std::string(VELLOQUIN_BINARY_DIR) + "/bin/velloquin-cli";

    terminal_program cli({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                          "mount --bind \"$0\" /etc/ssl/certs || { echo cannot-mount; exit 0; }; exec \"$@\"",
                          folder.file("no-certificates"), program, "--config", config, "--list-models"},
                         false);
    ASSERT_TRUE(cli.started());
    const std::optional<int> status = cli.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    const std::string err = cli.terminal();
    if (err.find("cannot-mount") != std::string::npos || err.find("unshare failed") != std::string::npos) {
        GTEST_SKIP() << "no right to mount here: " << err;
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << err;
    EXPECT_THAT(
        lines_of(err).back(),
        ::testing::MatchesRegex("velloquin-cli: error: model list: secure connection to 127\\.0\\.0\\.1 failed: "
                                ".*/etc/ssl/certs/ca-certificates\\.crt.*; install the package "
                                "ca-certificates\r?"));
    EXPECT_EQ(service.request_count(), 0u);
}

}  // namespace
}  // namespace velloquin
