#include "config/ini_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace velloquin {
namespace {

struct ini_case {
    const char* name;
    const char* text;
    ini_document expected;
};

TEST(IniReader, ReadsSectionsAndKeys) {
    const std::vector<ini_case> cases = {
        {"equals and colon",
         "[openai]\napi_key = abc\norganization: org-1\n",
         {{"openai", {{"api_key", "abc"}, {"organization", "org-1"}}}}},
        {"key case folded, blanks dropped",
         "[openai]\n  API_KEY   =   sk-x y  \n",
         {{"openai", {{"api_key", "sk-x y"}}}}},
        {"section case kept", "[OpenAI]\napi_key=1\n", {{"OpenAI", {{"api_key", "1"}}}}},
        {"comments and blanks", "# top\n\n[openai]\n ; note\n\t# x\napi_key=k\n\n", {{"openai", {{"api_key", "k"}}}}},
        {"first delimiter wins",
         "[s]\nurl = http://h:1/v1\na:b=c\n",
         {{"s", {{"url", "http://h:1/v1"}, {"a", "b=c"}}}}},
        {"empty value", "[openai]\napi_key =\n", {{"openai", {{"api_key", ""}}}}},
        {"CRLF and BOM", "\xEF\xBB\xBF[openai]\r\napi_key = k\r\n", {{"openai", {{"api_key", "k"}}}}},
        {"comment after header", "[openai] ; main\napi_key=k", {{"openai", {{"api_key", "k"}}}}},
        {"no trailing newline", "[a]\nk=v", {{"a", {{"k", "v"}}}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_ini_text(c.text, "config.ini"), c.expected);
    }
}

struct ini_fault {
    const char* text;
    const char* message;
};

TEST(IniReader, DescribesFaultsWithTheLine) {
    const std::vector<ini_fault> faults = {
        {"api_key = k\n[openai]\n", "config.ini, line 1: key 'api_key' comes before any [section] header"},
        {"[openai]\n\nsk-secret-value\n",
         "config.ini, line 3: expected a [section] header, a 'key = value' line or a comment"},
        {"[openai\napi_key=k\n", "config.ini, line 1: section header has no closing ']'"},
        {"[]\n", "config.ini, line 1: section header has no name"},
        {"[openai]\n= v\n", "config.ini, line 2: a value without a key name"},
        {"[openai]\napi_key=a\nAPI_KEY=b\n",
         "config.ini, line 3: key 'api_key' appears twice in section [openai] (first on line 2)"},
        {"[a]\n[b]\n[a]\n", "config.ini, line 3: section [a] appears twice (first on line 1)"},
        {"[a] b\n", "config.ini, line 1: unexpected text after the section header"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.text);
        try {
            parse_ini_text(f.text, "config.ini");
            ADD_FAILURE() << "no error";
        } catch (const ini_error& e) {
            EXPECT_STREQ(e.what(), f.message);
            EXPECT_EQ(std::string(e.what()).find("sk-secret"), std::string::npos);
        }
    }
}

TEST(IniReader, AFileThatCannotBeReadIsNamedWithTheSystemsReason) {
    const auto dir = std::filesystem::temp_directory_path() / "velloquin-ini-reader-test";
    std::filesystem::create_directories(dir);
    const auto locked = dir / "locked.ini";
    std::ofstream(locked) << "[openai]\napi_key = k\n";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct unreadable {
        std::filesystem::path path;
        const char* reason;
    };
    // A directory is not a config file either; the hostile-input tests name it.
    std::vector<unreadable> cases = {{dir / "no-such-config.ini", "No such file or directory"}};
    if (!std::ifstream(locked).good()) cases.push_back({locked, "Permission denied"});  // not as root
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            read_ini_file(c.path.string());
            ADD_FAILURE() << "no error";
        } catch (const ini_error& e) {
            EXPECT_EQ(std::string(e.what()), "cannot read the config file \"" + c.path.string() + "\": " + c.reason);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(IniReader, ReadsAFile) {
    const auto path = std::filesystem::temp_directory_path() / "velloquin-ini-reader-test.ini";
    std::ofstream(path) << "[openai]\napi_key = k\n";
    EXPECT_EQ(read_ini_file(path.string()), (ini_document{{"openai", {{"api_key", "k"}}}}));
    std::filesystem::remove(path);
}

TEST(IniReader, KeepsTheLineOfEachKey) {
    const ini_document document = parse_ini_text("# c\n[a]\n\nk1 = x\n[b]\nK2: y\n", "c.ini");
    EXPECT_EQ(document.at("a").line_of("k1"), 4u);
    EXPECT_EQ(document.at("b").line_of("k2"), 6u);
    EXPECT_EQ(document.at("b").line_of("absent"), 0u);
}

// Only a regular file of at most 1 MB is read; anything else is one line
// saying what it is, without waiting for a writer or reading forever.
TEST(IniReader, ReadsOnlyARegularFileUpToOneMegabyte) {
    const auto dir = std::filesystem::temp_directory_path() / ("velloquin-ini-kinds-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (dir / "large.ini").string();
    std::ofstream(large) << "[openai]\n" << std::string(max_ini_file_bytes, '#') << "\n";
    const std::string largest = (dir / "largest.ini").string();
    std::ofstream(largest) << "[openai]\napi_key = k\n#" << std::string(max_ini_file_bytes - 23, '-') << "\n";
    ASSERT_EQ(std::filesystem::file_size(largest), max_ini_file_bytes);
    EXPECT_EQ(read_ini_file(largest), (ini_document{{"openai", {{"api_key", "k"}}}}));

    struct kind_case {
        std::string path;
        std::string message;
    };
    for (const auto& c : {kind_case{fifo, fifo + " is a named pipe (FIFO), not a regular file"},
                          kind_case{"/dev/zero", "/dev/zero is a character device, not a regular file"},
                          kind_case{dir.string(), dir.string() + " is a directory, not a regular file"},
                          kind_case{large, large + " is larger than 1 MB, which no config file needs"}}) {
        SCOPED_TRACE(c.path);
        try {
            read_ini_file(c.path);
            ADD_FAILURE() << "read";
        } catch (const ini_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velloquin
