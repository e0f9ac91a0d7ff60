#include "config/service_settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "config/request_ceiling_settings.h"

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
    EXPECT_EQ(s.concurrent_requests, 4);
    EXPECT_EQ(s.config_path, "/cfg/config.ini");
}

TEST(ServiceSettings, TakesOptionalKeys) {
    const service_settings s = settings_from(
        "[openai]\napi_key=\nOrganization = org-9\nbase_url = http://127.0.0.1:8080/v1\n"
        "chunk_model = small\nfinal_model = large\nconcurrent_requests = 1\n");
    EXPECT_EQ(s.api_key, "");
    EXPECT_EQ(s.organization, "org-9");
    EXPECT_EQ(s.base_url, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(s.chunk_model, "small");
    EXPECT_EQ(s.final_model, "large");
    EXPECT_EQ(s.concurrent_requests, 1);
}

// The key may be kept elsewhere: no api_key line is an empty key, and
// key_store says where (file unless it says keyring, in any case).
TEST(ServiceSettings, TakesWhereTheKeyIsKept) {
    const std::vector<std::tuple<const char*, const char*, key_store>> cases = {
        {"[openai]\norganization = o\n", "", key_store::file},
        {"[openai]\napi_key = sk-1\nkey_store =\n", "sk-1", key_store::file},
        {"[openai]\napi_key =\nkey_store = keyring\n", "", key_store::keyring},
        {"[openai]\nKey_Store = KeyRing\n", "", key_store::keyring},
        {"[openai]\nkey_store = File\n", "", key_store::file},
    };
    for (const auto& [text, key, place] : cases) {
        SCOPED_TRACE(text);
        const service_settings s = settings_from(text);
        EXPECT_EQ(s.api_key, key);
        EXPECT_EQ(s.key_place, place);
    }
}

TEST(ServiceSettings, NamesWhatIsMissingOrWrong) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "section [openai] is missing from /cfg/config.ini"},
        {"[OpenAI]\napi_key = k\n", "section [openai] is missing from /cfg/config.ini"},
        {"[openai]\nkey_store = vault\n",
         "key key_store in section [openai] of /cfg/config.ini must be file or keyring"},
        {"[openai]\napi_key=k\nconcurrent_requests = 0\n",
         "key concurrent_requests in section [openai] of /cfg/config.ini must be a whole number from 1 to 16"},
        {"[openai]\napi_key=k\nconcurrent_requests = 17\n",
         "key concurrent_requests in section [openai] of /cfg/config.ini must be a whole number from 1 to 16"},
        {"[openai]\napi_key=k\nconcurrent_requests = 2x\n",
         "key concurrent_requests in section [openai] of /cfg/config.ini must be a whole number from 1 to 16"},
        {"[openai]\napi_key=k\nbase_url = ftp://h/v1\n",
         "key base_url in section [openai] of /cfg/config.ini must start with https:// (or http:// for a server on "
         "this machine)"},
        {"[openai]\napi_key=k\nbase_url = http://10.0.0.5/v1\n",
         "key base_url in section [openai] of /cfg/config.ini uses http:// for another machine, which would send the "
         "API key unencrypted; use https://"},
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
    for (const char* url :
         {"http://localhost:1/v1", "http://127.0.0.1/v1", "http://[::1]:8/v1", "https://proxy.example/v1",
          "http://127.42.0.9:8080/v1", "http://LocalHost/v1", "https://127.attacker.example/v1"}) {
        SCOPED_TRACE(url);
        const std::string text = std::string("[openai]\napi_key=k\nbase_url=") + url + "\n";
        EXPECT_EQ(settings_from(text.c_str()).base_url, url);
    }
}

// A host name is not an address: only a literal of this machine, or
// "localhost", may take plain http.
TEST(ServiceSettings, PlainHttpToANameThatLooksLocalIsRefused) {
    for (const char* url :
         {"http://127.attacker.example:8080/v1", "http://127.0.0.1.nip.io/v1", "http://localhost.evil/v1",
          "http://[::2]/v1", "http://0.0.0.0/v1", "http://127.1/v1", "http://[::ffff:10.0.0.1]/v1"}) {
        SCOPED_TRACE(url);
        const std::string text = std::string("[openai]\napi_key=k\nbase_url=") + url + "\n";
        try {
            settings_from(text.c_str());
            ADD_FAILURE() << "accepted";
        } catch (const config_error& e) {
            EXPECT_NE(std::string(e.what()).find("uses http:// for another machine"), std::string::npos) << e.what();
        }
    }
}

// Values that go into headers and the request line: the fault, the key and
// the line are named; the value never is.
struct value_case {
    const char* name;
    std::string key;
    std::string value;
    std::string fault;
};

void PrintTo(const value_case& c, std::ostream* out) { *out << c.name; }

class ServiceSettingsValue : public ::testing::TestWithParam<value_case> {};

TEST_P(ServiceSettingsValue, IsRefusedNamingKeyAndLineNotValue) {
    const value_case& c = GetParam();
    const std::string text = "[openai]\n# the key\napi_key = " + std::string(c.key == "api_key" ? c.value : "sk-fine") +
                             "\n" + (c.key == "api_key" ? "" : c.key + " = " + c.value + "\n");
    const std::size_t line = c.key == "api_key" ? 3 : 4;
    try {
        read_service_settings(parse_ini_text(text, "/cfg/config.ini"), "/cfg/config.ini");
        FAIL() << "accepted";
    } catch (const config_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("key " + c.key + " on line " + std::to_string(line) + " of /cfg/config.ini"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        EXPECT_EQ(message.find("evil"), std::string::npos) << message;
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ServiceSettingsValue,
    ::testing::Values(
        value_case{"CarriageReturnInTheKey", "api_key", "sk-SECRET\rX-Evil: 1", "holds a control character"},
        value_case{"NulCutsTheKeyShort", "api_key", std::string("sk-SECRET\0evil", 14), "holds a control character"},
        value_case{"VerticalTabInTheKey", "api_key", "sk-SECRET\vevil", "holds a control character"},
        value_case{"TabInTheKey", "api_key", "sk-SECRET\tevil", "holds a control character"},
        value_case{"DeleteInTheKey", "api_key",
                   "sk-SECRET\x7f"
                   "evil",
                   "holds a control character"},
        value_case{"SpaceInTheKey", "api_key", "sk-SECRET evil", "holds whitespace"},
        value_case{"NoBreakSpaceInTheKey", "api_key",
                   "sk-SECRET\xC2\xA0"
                   "evil",
                   "holds whitespace"},
        value_case{"Latin1InTheKey", "api_key",
                   "sk-SECRET\xE9"
                   "evil",
                   "holds bytes that are not UTF-8"},
        value_case{"HostHeaderInTheOrganization", "organization", "org-SECRET\rHost: evil.example",
                   "holds a control character"},
        value_case{"EscapeInTheOrganization", "organization", "org\x1b[2Jevil", "holds a control character"},
        value_case{"SpaceInBaseUrl", "base_url", "https://api.example/v1 evil", "holds whitespace"},
        value_case{"FormFeedInBaseUrl", "base_url",
                   "https://api.example/v1\x0c"
                   "evil",
                   "holds a control character"},
        value_case{"BrokenUtf8InChunkModel", "chunk_model", "gpt-\xC3(evil", "holds bytes that are not UTF-8"},
        value_case{"SpaceInFinalModel", "final_model", "gpt 4 evil", "holds whitespace"},
        value_case{"LongKey", "api_key", "sk-SECRET" + std::string(1016, 'x'), "is longer than 1024 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceSettings, AKeyOfExactly1024CharactersAndUnicodeModelNamesAreFine) {
    const std::string key(1024, 'k');
    const std::string text = "[openai]\napi_key = " + key +
                             "\nchunk_model = mod\xC3\xA8le-fran\xC3\xA7"
                             "ais\n";
    const service_settings s = read_service_settings(parse_ini_text(text, "c.ini"), "c.ini");
    EXPECT_EQ(s.api_key, key);
    EXPECT_EQ(s.chunk_model,
              "mod\xC3\xA8le-fran\xC3\xA7"
              "ais");
}

TEST(ServiceSettings, BaseUrlWithCredentialsQueryOrFragmentIsRefusedSayingWhy) {
    struct url_case {
        const char* url;
        const char* why;
    };
    for (const auto& c : {url_case{"https://user:hunter22@api.example/v1", "credentials go in api_key"},
                          url_case{"http://user@127.0.0.1:8080/v1", "credentials go in api_key"},
                          url_case{"https://api.example/v1?api-version=1", "query ('?') or fragment ('#')"},
                          url_case{"https://api.example/v1#part", "query ('?') or fragment ('#')"},
                          url_case{"https://api.example?x=1", "query ('?') or fragment ('#')"}}) {
        SCOPED_TRACE(c.url);
        const std::string text = std::string("[openai]\napi_key=k\nbase_url=") + c.url + "\n";
        try {
            settings_from(text.c_str());
            ADD_FAILURE() << "accepted";
        } catch (const config_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("key base_url in section [openai] of /cfg/config.ini"), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
            EXPECT_EQ(message.find("hunter22"), std::string::npos) << message;
        }
    }
}

TEST(RequestCeilingSettings, DefaultsTo300AndTakesAWholeNumber) {
    const auto ceiling_from = [](const char* text) {
        return read_request_ceiling_settings(parse_ini_text(text, "/cfg/config.ini"), "/cfg/config.ini").max_requests;
    };
    EXPECT_EQ(ceiling_from("[openai]\napi_key=k\n"), 300u);
    EXPECT_EQ(ceiling_from("[openai]\nmax_requests =\n"), 300u);
    EXPECT_EQ(ceiling_from("[openai]\nMax_Requests = 1200\n"), 1200u);
    EXPECT_EQ(ceiling_from("[openai]\nmax_requests = 1\n"), 1u);
    for (const char* bad : {"0", "-5", "12x", "1e3", "2.5", "1000001"}) {
        SCOPED_TRACE(bad);
        const std::string text = std::string("[openai]\nmax_requests = ") + bad + "\n";
        EXPECT_THROW(ceiling_from(text.c_str()), config_error);
    }
}

}  // namespace
}  // namespace velloquin
