// Run by CTest inside a private D-Bus session with a real GNOME Keyring
// (Keyring.*), and with no session bus (NoKeyring.*).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keyring/system_keyring.h"

namespace velloquin {
namespace {

constexpr const char* openai = "https://api.openai.com/v1";
constexpr const char* local = "http://127.0.0.1:8080/v1";

TEST(Keyring, AnswersInAPrivateSession) {
    const keyring_status status = probe_keyring();
    EXPECT_TRUE(status.available) << status.reason;
}

TEST(Keyring, KeepsOneKeyPerServiceAndReplacesIt) {
    // Clears both entries first, because a key left behind by another test in the same session
    // would make the nullopt check fail.
    remove_key_from_keyring(openai);
    remove_key_from_keyring(local);
    EXPECT_EQ(find_key_in_keyring(openai), std::nullopt);

    store_key_in_keyring(openai, "sk-first");
    store_key_in_keyring(local, "sk-local");
    // The second store for the same URL has to replace "sk-first". The key stored for the other
    // URL in between shows that the base URL, not the latest store, decides which key a lookup
    // returns.
    store_key_in_keyring(openai, "sk-second");
    EXPECT_EQ(find_key_in_keyring(openai), "sk-second");
    EXPECT_EQ(find_key_in_keyring(local), "sk-local");

    remove_key_from_keyring(openai);
    EXPECT_EQ(find_key_in_keyring(openai), std::nullopt);
    EXPECT_EQ(find_key_in_keyring(local), "sk-local");
}

TEST(Keyring, FindsAKeyStoredFromAScriptWithSecretTool) {
    remove_key_from_keyring(openai);
    // The attributes application and base_url are how the lookup recognises a key stored from
    // outside, so changing them in the keyring code breaks users' scripts. printf writes no
    // trailing newline, which would otherwise become part of the stored key.
    const std::string command =
        std::string("printf 'sk-from-script' | secret-tool store --label 'VelloQuin API key' ") +
        "application velloquin base_url " + openai;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(find_key_in_keyring(openai), "sk-from-script");
}

TEST(Keyring, KeepsAKeyOfAnyBytesExactly) {
    const std::string key = "sk-proj-\xC3\xA9 with spaces = and ; signs";
    store_key_in_keyring(local, key);
    EXPECT_EQ(find_key_in_keyring(local), key);
}

TEST(NoKeyring, SaysWhyAndNeverThrowsFromTheProbe) {
    const keyring_status status = probe_keyring();
    EXPECT_FALSE(status.available);
    EXPECT_FALSE(status.reason.empty());
}

// Having no key gives nullopt, but an unreachable keyring throws. Only the start of the message is
// compared, since the reason after it comes from the system.
TEST(NoKeyring, ALookupFailsWithTheKeyringsReason) {
    try {
        find_key_in_keyring(openai);
        FAIL() << "a lookup without a session bus found something";
    } catch (const keyring_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("the system keyring could not be read: ", 0), 0u) << error.what();
    }
}

}  // namespace
}  // namespace velloquin
