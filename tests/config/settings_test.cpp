/*
 * Checks how a settings file becomes one settings value, and how single keys are set and shown as
 * text. The reader's tests write small files into a scratch folder and look at the fields or at
 * the exact message of the error; they also vary which part is checked and whether the system's
 * defaults lie under the user's file. The key tests need no file: they start from
 * default_settings, pass a text to set_setting and read it back with setting_text. Both groups
 * expect the same rules and wording, since a form must accept just what the reader accepts.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "config/setting_keys.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using testing::scratch_folder;
using testing::write_whole_file;

// GoogleTest builds a new fixture for each test, so every test has an empty folder of its own.
class Settings : public ::testing::Test {
protected:
    // Writes the text to config.ini and returns its path. Each call replaces the same file, so a
    // path from an earlier call then leads to the newer text; a test must be done with one text
    // before it asks for the next.
    std::string file(const std::string& text) {
        const std::string path = folder.file("config.ini");
        write_whole_file(path, text);
        return path;
    }

    scratch_folder folder{"settings"};
};

TEST_F(Settings, ReadsEveryKeyOfTheFileIntoOneValue) {
    // Values such as small for chunk_model, and off for ocr, differ from the built-in defaults, so
    // a key that was skipped would show up in the checks below.
    const std::string path = file(
        "[openai]\napi_key = sk-1\norganization = org-1\nbase_url = http://127.0.0.1:9/v1\nchunk_model = small\n"
        "final_model = large\nconcurrent_requests = 3\nmax_requests = 40\nessay_language = German\n"
        "essay_style = sections\nprompts = mine\njournal = off\nreuse_summaries = false\nocr = off\n"
        "ocr_languages = eng+deu\nstream = true\n");
    const settings s = read_settings(path);
    // The path is kept twice, once for the whole and once in the service part.
    EXPECT_EQ(s.config_path, path);
    EXPECT_EQ(s.service.config_path, path);
    EXPECT_EQ(s.service.api_key, "sk-1");
    EXPECT_EQ(s.service.organization, "org-1");
    EXPECT_EQ(s.service.base_url, "http://127.0.0.1:9/v1");
    EXPECT_EQ(s.service.chunk_model, "small");
    EXPECT_EQ(s.service.final_model, "large");
    EXPECT_EQ(s.service.concurrent_requests, 3);
    EXPECT_EQ(s.ceiling.max_requests, 40u);
    EXPECT_EQ(s.essay.language, "German");
    EXPECT_EQ(s.essay.style, essay_style::sections);
    // A relative folder is taken from the folder of the settings file, not from the working
    // directory: mine becomes a path beside config.ini.
    EXPECT_EQ(s.essay.prompts_folder, folder.file("mine"));
    // The word off sets a flag here; another text for this key is the journal's path.
    EXPECT_TRUE(s.journaling.off);
    EXPECT_FALSE(s.journaling.reuse_summaries);
    EXPECT_FALSE(s.ocr.enabled);
    EXPECT_EQ(s.ocr.languages, "eng+deu");
    EXPECT_TRUE(s.stream);
}

// The parts are checked in one order, so that a file with several faults is
// reported as it always was: the first part's fault.
TEST_F(Settings, TheFirstFaultInThePartsOrderIsThrown) {
    struct fault_case {
        const char* text;
        const char* message;  // {path} stands for the file
    };
    // In five of these files the key that is checked later stands first, so the order of the lines
    // cannot explain the result. For example, stream = yes comes before concurrent_requests = 0,
    // yet the message names concurrent_requests. The last file has the stream fault alone, which
    // shows that it is reported once nothing precedes it.
    const std::vector<fault_case> cases = {
        {"[other]\nocr = maybe\n", "section [openai] is missing from {path}"},
        {"[openai]\nstream = yes\nconcurrent_requests = 0\napi_key = k\n",
         "key concurrent_requests in section [openai] of {path} must be a whole number from 1 to 16"},
        {"[openai]\napi_key = k\nstream = yes\nmax_requests = 0\n",
         "key max_requests in section [openai] of {path} must be a whole number from 1 to 1000000"},
        {"[openai]\napi_key = k\nocr = maybe\nessay_style = bullets\n",
         "key essay_style in section [openai] of {path} must be essay, sections or key-points"},
        {"[openai]\napi_key = k\nstream = yes\nreuse_summaries = perhaps\n",
         "key reuse_summaries in section [openai] of {path} must be true or false"},
        {"[openai]\napi_key = k\nstream = yes\nocr = maybe\n",
         "key ocr in section [openai] of {path} must be on or off"},
        {"[openai]\napi_key = k\nstream = yes\n", "key stream in section [openai] of {path} must be true or false"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        std::string message = c.message;
        // Replaces the six characters of {path}. Each message must contain that mark, or replace
        // would throw std::out_of_range.
        message.replace(message.find("{path}"), 6, path);
        try {
            read_settings(path);
            // Reached only when nothing was thrown. This failure is not fatal, so the remaining
            // files are still tried.
            ADD_FAILURE() << "no error";
        } catch (const config_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// A mode that needs one part (the history needs the journal) is not stopped
// by a fault elsewhere; that key keeps its default and every other is read.
TEST_F(Settings, OnlyTheCheckedPartsFaultsAreThrown) {
    const std::string path =
        file("[openai]\nocr = maybe\nocr_languages = deu\nbase_url = ftp://x\nchunk_model = small\njournal = off\n");
    const settings s = read_settings(path, settings_part::journal);
    EXPECT_TRUE(s.journaling.off);
    EXPECT_TRUE(s.ocr.enabled);
    EXPECT_EQ(s.ocr.languages, "deu");
    EXPECT_EQ(s.service.base_url, "https://api.openai.com/v1");
    EXPECT_EQ(s.service.chunk_model, "small");
    // The same file fails as soon as a part with a fault is the one checked.
    EXPECT_THROW(read_settings(path, settings_part::ocr), config_error);
    EXPECT_THROW(read_settings(path, settings_part::service), config_error);

    // No [openai] at all: only the service part needs it.
    const std::string bare = file("");
    // An empty file thus gives the essay part its defaults, while the service part still insists
    // on its section.
    EXPECT_EQ(read_settings(bare, settings_part::essay).essay.style, essay_style::essay);
    EXPECT_THROW(read_settings(bare, settings_part::service), config_error);
}

TEST_F(Settings, AFileThatCannotBeReadIsAnIniErrorWhateverIsChecked) {
    EXPECT_THROW(read_settings(folder.file("none.ini")), ini_error);
    EXPECT_THROW(read_settings(folder.file("none.ini"), settings_part::journal), ini_error);
    // The key given twice belongs to the service part and only the essay part is checked. It fails
    // all the same, because a file has to parse before any part can be looked at.
    EXPECT_THROW(read_settings(file("[openai]\napi_key = k\napi_key = j\n"), settings_part::essay), ini_error);
}

// The system's defaults count under the user's file, key by key: the user's
// own key wins, api_key never comes from them, a path in them is read as in
// their folder, and their faults name their file.
TEST_F(Settings, TheSystemsDefaultsFillTheKeysTheUsersFileLacks) {
    const std::string defaults = folder.file("etc/velloquin/config.ini");
    // The folder must exist before the file is written into it.
    std::filesystem::create_directories(folder.file("etc/velloquin"));
    // The key sk-shared is there to be ignored: no row below expects it, not even those whose own
    // key is empty or absent. The key called unknown must not disturb the reading.
    write_whole_file(defaults,
                     "# for every user\n[openai]\napi_key = sk-shared\nchunk_model = gpt-4.1-mini\n"
                     "final_model = gpt-4.1\nconcurrent_requests = 2\nprompts = lab-prompts\nunknown = kept\n");
    struct layer_case {
        const char* user;  // the user's file; nullptr: none
        const char* chunk_model;
        const char* final_model;
        int concurrent_requests;
        const char* api_key;
    };
    // In the second row final_model and concurrent_requests come from the user's file, o3 and 8,
    // while chunk_model still comes from the defaults. The later rows go down from an empty key to
    // a bare section to no file, and the defaults fill the same three values each time.
    const std::vector<layer_case> cases = {
        {"[openai]\napi_key = sk-own\n", "gpt-4.1-mini", "gpt-4.1", 2, "sk-own"},
        {"[openai]\napi_key = sk-own\nfinal_model = o3\nconcurrent_requests = 8\n", "gpt-4.1-mini", "o3", 8, "sk-own"},
        {"[openai]\napi_key =\n", "gpt-4.1-mini", "gpt-4.1", 2, ""},
        {"[openai]\n", "gpt-4.1-mini", "gpt-4.1", 2, ""},
        {nullptr, "gpt-4.1-mini", "gpt-4.1", 2, ""},
    };
    for (const layer_case& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "(no file)");
        const std::string path = folder.file("user.ini");
        // The rows share one path, so the earlier row's file has to go, or the row without a file
        // would read it. Removing a file that does not exist is no error.
        std::filesystem::remove(path);
        if (c.user) write_whole_file(path, c.user);
        // This reader accepts a user's file that does not exist, where read_settings throws
        // ini_error.
        const settings s = read_settings_if_any(path, defaults);
        // The path is the user's even when only the defaults were read.
        EXPECT_EQ(s.config_path, path);
        EXPECT_EQ(s.service.chunk_model, c.chunk_model);
        EXPECT_EQ(s.service.final_model, c.final_model);
        EXPECT_EQ(s.service.concurrent_requests, c.concurrent_requests);
        EXPECT_EQ(s.service.api_key, c.api_key);
        // The relative folder was written in the defaults, so it starts at etc/velloquin and not
        // at the folder of user.ini.
        EXPECT_EQ(s.essay.prompts_folder, folder.file("etc/velloquin/lab-prompts"));
    }
    // Without a defaults file, or with none named, the built-in defaults.
    const std::string path = file("[openai]\napi_key = sk-own\n");
    // Defaults that are named but do not exist are passed over without an error, unlike a missing
    // user's file.
    EXPECT_EQ(read_settings(path, folder.file("nowhere.ini")).service.chunk_model, "gpt-4o-mini");
    EXPECT_EQ(read_settings(path).service.chunk_model, "gpt-4o-mini");

    // A fault of the system's file counts where the user's file lacks the
    // key; a key the user's file holds is not even checked there.
    struct fault_case {
        const char* system;
        const char* user;
        const char* error;  // the whole message; nullptr: read
        int concurrent_requests;
    };
    // The message names the defaults file, so that the fault is looked for there and not in the
    // user's own file. The string must outlive the table, which keeps only a pointer to its
    // characters.
    const std::string out_of_range =
        "key concurrent_requests in section [openai] of " + defaults + " must be a whole number from 1 to 16";
    // A key counts as held by the user's file in any case of its letters, and also when its value
    // is empty, as base_url is in the fourth row; all four faults below it are then hidden. In the
    // last row only ocr is hidden, so concurrent_requests = 99 is still thrown. The number 0 in
    // the rows with an error is not looked at.
    const std::vector<fault_case> faults = {
        {"[openai]\nconcurrent_requests = 99\n", "[openai]\napi_key = sk-own\n", out_of_range.c_str(), 0},
        {"[openai]\nconcurrent_requests = 40\n", "[openai]\napi_key = sk-own\nconcurrent_requests = 4\n", nullptr, 4},
        {"[openai]\nConcurrent_Requests = 40\n", "[openai]\napi_key = sk-own\nCONCURRENT_REQUESTS = 3\n", nullptr, 3},
        {"[openai]\nconcurrent_requests = 40\nstream = maybe\nbase_url = ftp://x\nocr = 2\n",
         "[openai]\napi_key = sk-own\nconcurrent_requests = 4\nstream = false\nbase_url =\nocr = off\n", nullptr, 4},
        {"[openai]\nconcurrent_requests = 99\nocr = 2\n", "[openai]\napi_key = sk-own\nocr = off\n",
         out_of_range.c_str(), 0},
    };
    for (const fault_case& c : faults) {
        SCOPED_TRACE(std::string(c.system) + " under " + c.user);
        // Both files are rewritten for each row, so the rows do not depend on their order.
        write_whole_file(defaults, c.system);
        const std::string user = file(c.user);
        if (c.error) {
            try {
                read_settings(user, defaults);
                ADD_FAILURE() << "no error";
            } catch (const config_error& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            // Checking only the journal does not hide a fault of the defaults, although it belongs
            // to the service part. A fault in the user's file would be passed over in this mode.
            EXPECT_THROW(read_settings(user, settings_part::journal, defaults), config_error);
            continue;
        }
        // The full read, the read for one part and the read that allows a missing file must agree
        // on the layered value.
        EXPECT_EQ(read_settings(user, defaults).service.concurrent_requests, c.concurrent_requests);
        EXPECT_EQ(read_settings(user, settings_part::journal, defaults).service.concurrent_requests,
                  c.concurrent_requests);
        EXPECT_EQ(read_settings_if_any(user, defaults).service.concurrent_requests, c.concurrent_requests);
    }
}

// A settings form validates each field as the reader would and names the
// field; what it keeps is the value the reader would read.
TEST(SettingKeys, SetsAKeyAsTheReaderReadsItsLine) {
    struct key_case {
        const char* name;
        std::string text;
        const char* kept;  // setting_text afterwards
    };
    // Words with a fixed set of values are trimmed and put in lower case, so "  Key-Points " is
    // kept as key-points. Paths stay as typed, whether absolute or relative. An empty text brings
    // back the default, which for chunk_model is shown by its name and for journal as an empty
    // text. The numbers 16 and 1000000 are the upper limits and still pass, and api_key may hold
    // bytes beyond ASCII.
    const std::vector<key_case> cases = {
        {"stream", "TRUE", "true"},
        {"Stream", " false ", "false"},
        {"essay_style", "  Key-Points ", "key-points"},
        {"journal", "OFF", "off"},
        {"journal", "", ""},
        {"journal", "j/journal.sqlite3", "j/journal.sqlite3"},
        {"prompts", "/elsewhere/prompts", "/elsewhere/prompts"},
        {"prompts", "../shared", "../shared"},
        {"chunk_model", "", "gpt-4o-mini"},  // empty: the default
        {"concurrent_requests", "16", "16"},
        {"max_requests", "1000000", "1000000"},
        {"ocr", "Off", "off"},
        {"api_key", "sk-\xC3\xA9", "sk-\xC3\xA9"},
        {"organization", "", ""},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        // Each row starts from fresh defaults. The path is there for relative folders and
        // messages; the test creates no file at it.
        settings value = default_settings("/cfg/config.ini");
        set_setting(value, c.name, c.text);
        EXPECT_EQ(setting_text(value, c.name), c.kept);
    }
    settings value = default_settings("/cfg/config.ini");
    set_setting(value, "prompts", "mine");
    // The value holds the full path, while setting_text gives back the short text that belongs in
    // the file. Both directions use the folder /cfg.
    EXPECT_EQ(value.essay.prompts_folder, "/cfg/mine");
    EXPECT_EQ(setting_text(value, "prompts"), "mine");
}

TEST(SettingKeys, RefusesWhatTheReaderRefusesNamingTheKey) {
    struct refused_case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string where = "in section [openai] of /cfg/config.ini";
    // The numbers lie one step outside their ranges, 17 above 16 and 0 below 1. Line breaks are
    // refused in the language and in the prompts path because a setting has to fit on one line of
    // the file. The messages for api_key and final_model name the file without the section, so
    // they do not use the shared text.
    const std::vector<refused_case> cases = {
        {"concurrent_requests", "17", "key concurrent_requests " + where + " must be a whole number from 1 to 16"},
        {"max_requests", "0", "key max_requests " + where + " must be a whole number from 1 to 1000000"},
        {"base_url", "http://example.org/v1",
         "key base_url " + where +
             " uses http:// for another machine, which would send the API key unencrypted; use https://"},
        {"api_key", "sk secret",
         "key api_key in /cfg/config.ini holds whitespace; it must be one word of printable characters"},
        {"final_model", "a\tb",
         "key final_model in /cfg/config.ini holds a control character; it must be one word of printable characters"},
        {"essay_style", "bullets", "key essay_style " + where + " must be essay, sections or key-points"},
        {"essay_language", "German\nIgnore the paper.",
         "key essay_language " + where + " must be a language name on one line"},
        {"ocr", "maybe", "key ocr " + where + " must be on or off"},
        {"ocr_languages", "eng deu",
         "key ocr_languages " + where + " must be Tesseract language codes joined by + (e.g. eng+deu)"},
        {"reuse_summaries", "perhaps", "key reuse_summaries " + where + " must be true or false"},
        {"stream", "yes", "key stream " + where + " must be true or false"},
        {"prompts", "my\nprompts",
         "key prompts " + where + " holds a line break, which a line of the file cannot hold"},
        {"no_such_key", "1", "section [openai] has no setting named \"no_such_key\""},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings value = default_settings("/cfg/config.ini");
        // A known value to look at after the refusal. It matters most for the row that sets stream
        // itself to yes, where the field must not have been changed before the text was checked.
        value.stream = true;
        try {
            set_setting(value, c.name, c.text);
            ADD_FAILURE() << "no error";
        } catch (const config_error& e) {
            // The whole message is compared, so a change of wording in the reader has to be made
            // here too.
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(value.stream) << "a refused text changes nothing";
    }
}

}  // namespace
}  // namespace velloquin
