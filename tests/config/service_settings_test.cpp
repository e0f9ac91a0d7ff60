#include "service_settings.h"

#include <gtest/gtest.h>

namespace velloquin {
namespace {

service_settings settings_from(const char* text) {
    return read_service_settings(parse_ini_text(text, "/cfg/config.ini"), "/cfg/config.ini");
}

TEST(ServiceSettings, DefaultsWhenOnlyTheKeyIsGiven) {
    const service_settings s = settings_from("[openai]\napi_key = sk-1\n[other]\nx=y\n");
    EXPECT_EQ(s.api_key, "sk-1");
    EXPECT_EQ(s.organization, "");
    EXPECT_EQ(s.base_url, "https://api.openai.com/v1");
    EXPECT_EQ(s.chunk_model, "gpt-4o-mini");
    EXPECT_EQ(s.final_model, "gpt-4o");
    EXPECT_EQ(s.concurrent_requests, 1);
    EXPECT_EQ(s.config_path, "/cfg/config.ini");
}

TEST(ServiceSettings, TakesOptionalKeys) {
    const service_settings s = settings_from(
        "[openai]\napi_key=\nOrganization = org-9\nbase_url = http://127.0.0.1:8080/v1\n"
        "chunk_model = small\nfinal_model = large\nconcurrent_requests = 4\n");
    EXPECT_EQ(s.api_key, "");
    EXPECT_EQ(s.organization, "org-9");
    EXPECT_EQ(s.base_url, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(s.chunk_model, "small");
    EXPECT_EQ(s.final_model, "large");
    EXPECT_EQ(s.concurrent_requests, 4);
}

TEST(ServiceSettings, NamesWhatIsMissingOrWrong) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "section [openai] is missing from /cfg/config.ini"},
        {"[OpenAI]\napi_key = k\n", "section [openai] is missing from /cfg/config.ini"},
        {"[openai]\norganization = o\n", "key api_key is missing from section [openai] of /cfg/config.ini"},
        {"[openai]\napi_key=k\nconcurrent_requests = 0\n",
         "key concurrent_requests in section [openai] of /cfg/config.ini must be a whole number from 1 to 16"},
        {"[openai]\napi_key=k\nconcurrent_requests = 17\n",
         "key concurrent_requests in section [openai] of /cfg/config.ini must be a whole number from 1 to 16"},
        {"[openai]\napi_key=k\nconcurrent_requests = 2x\n",
         "key concurrent_requests in section [openai] of /cfg/config.ini must be a whole number from 1 to 16"},
        {"[openai]\napi_key=k\nbase_url = ftp://h/v1\n",
         "key base_url in section [openai] of /cfg/config.ini must start with https:// (or http:// for a server on this machine)"},
        {"[openai]\napi_key=k\nbase_url = http://10.0.0.5/v1\n",
         "key base_url in section [openai] of /cfg/config.ini uses http:// for another machine, which would send the API key unencrypted; use https://"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            settings_from(text);
            ADD_FAILURE() << "no error";
        } catch (const config_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(ServiceSettings, PlainHttpIsAllowedToThisMachineOnly) {
    for (const char* url : {"http://localhost:1/v1", "http://127.0.0.1/v1", "http://[::1]:8/v1", "https://proxy.example/v1"}) {
        SCOPED_TRACE(url);
        const std::string text = std::string("[openai]\napi_key=k\nbase_url=") + url + "\n";
        EXPECT_EQ(settings_from(text.c_str()).base_url, url);
    }
}

}  // namespace
}  // namespace velloquin
