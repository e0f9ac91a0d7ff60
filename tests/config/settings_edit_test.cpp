/*
 * Checks that save_setting_changes edits a settings file line by line or refuses without touching
 * it. The table drives one test body: it puts a row's file, and the system's defaults where the
 * row has them, into a fresh scratch folder, saves the row's changes, and then compares the file's
 * exact bytes with the expected text, or with the earlier text when an error was due. The tests
 * after the table go through a form's values saved over the system's defaults, and through the raw
 * texts that written_settings returns.
 */
#include "config/settings_edit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <optional>
#include <vector>

#include "config/config_error.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using testing::read_whole_file;
using testing::scratch_folder;
using testing::write_whole_file;

// One row of the table. A row sets either error or after, not both: when the save is refused the
// file is compared with its own earlier text, so after stays nullptr there.
struct edit_case {
    const char* name;
    const char* file;  // nullptr: none yet
    std::vector<setting_change> changes;
    const char* error;               // part of the config_error; nullptr: saved
    const char* after;               // the file afterwards (when saved)
    mode_t mode = 0;                 // its mode afterwards, when not 0
    const char* defaults = nullptr;  // the system's defaults; nullptr: none
};

// GoogleTest finds this overload by the argument's type and prints the row's name with it; without
// it a failing row would be shown as raw bytes.
void PrintTo(const edit_case& c, std::ostream* out) { *out << c.name; }

// The fixture holds no state. The test body makes its own scratch folder, so no row sees the file
// of another.
class SaveSettingChanges : public ::testing::TestWithParam<edit_case> {};

// Every change goes through the reader's checks first: one refused value and
// nothing is written.
TEST_P(SaveSettingChanges, WritesOnlyWhatChangedOrNothingAtAll) {
    const edit_case& c = GetParam();
    const scratch_folder folder("settings-edit");
    // The subfolder is made below only for a row that has a file, so the rows without one start
    // with neither folder nor file.
    const std::string path = folder.file("VelloQuin/config.ini");
    if (c.file) {
        std::filesystem::create_directories(folder.file("VelloQuin"));
        // The mode is set to 0640 because a rewritten file that holds a key ends at 0600. A row
        // that expects 0640 thus proves that the file was not rewritten, and one that expects 0600
        // that it was.
        write_whole_file(path, c.file);
        ::chmod(path.c_str(), 0640);
    }
    std::string defaults;
    if (c.defaults) {
        defaults = folder.file("etc/config.ini");
        std::filesystem::create_directories(folder.file("etc"));
        write_whole_file(defaults, c.defaults);
    }
    try {
        save_setting_changes(path, c.changes, defaults);
        EXPECT_EQ(c.error, nullptr) << "saved";
    } catch (const config_error& e) {
        // A fatal check, since the search in the next line needs a text: an unexpected error ends
        // the row here and shows its message.
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        // The keys in the table's files begin with sk-, so that text in a message would mean that
        // it quotes one.
        EXPECT_EQ(std::string(e.what()).find("sk-"), std::string::npos) << "a key in a message";
    }
    // After a refusal the earlier bytes must still be there, and where there was no file none may
    // appear. The return is needed because after is nullptr in these rows.
    if (c.error) {
        if (c.file)
            EXPECT_EQ(read_whole_file(path), c.file);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    EXPECT_EQ(read_whole_file(path), c.after);
    if (c.mode != 0) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type, which st_mode holds beside the permission bits.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

// The starting file of several rows, and also the expected result of the row whose changes alter
// nothing.
const char* const simple = "[openai]\napi_key = sk-old\nchunk_model = small\n";

// In TheSameValuesLeaveTheFileAlone " small " is trimmed, API_KEY matches in any case, and an
// empty stream equals the key's absence, so nothing differs and the mode stays 0640. In the two
// rows on system faults the defaults hold concurrent_requests = 40, above the limit of 16: that is
// ignored where the user's file has 4, and thrown where the file lacks the key. The last argument
// turns each row's name into its test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    table, SaveSettingChanges,
    ::testing::Values(
        edit_case{"NoFileYet", nullptr, {{"api_key", "sk-new"}}, nullptr, "[openai]\napi_key = sk-new\n", 0600},
        edit_case{"NoFileYetKeyInTheKeyring",
                  nullptr,
                  {{"api_key", ""}, {"key_store", "keyring"}},
                  nullptr,
                  "[openai]\napi_key =\nkey_store = keyring\n"},
        edit_case{"OneLineOfAFileByHand",
                  "[openai]\napi_key = sk-old\n# models\nchunk_model = small\nunknown = kept\n",
                  {{"chunk_model", "gpt-4.1-mini"}},
                  nullptr,
                  "[openai]\napi_key = sk-old\n# models\nchunk_model = gpt-4.1-mini\nunknown = kept\n",
                  0600},
        edit_case{"TheSameValuesLeaveTheFileAlone",
                  simple,
                  {{"chunk_model", " small "}, {"API_KEY", "sk-old"}, {"stream", ""}},
                  nullptr,
                  simple,
                  0640},
        edit_case{"TheLastChangeOfAKeyCounts",
                  simple,
                  {{"chunk_model", "a"}, {"chunk_model", "b"}},
                  nullptr,
                  "[openai]\napi_key = sk-old\nchunk_model = b\n"},
        edit_case{"ARefusedValue", simple, {{"concurrent_requests", "0"}}, "key concurrent_requests", nullptr},
        edit_case{"ARefusedKeyAmongGoodOnes",
                  simple,
                  {{"chunk_model", "b"}, {"api_key", "sk two words"}},
                  "key api_key",
                  nullptr},
        edit_case{"NoSuchSetting", simple, {{"colour", "blue"}}, "no setting named \"colour\"", nullptr},
        edit_case{"AFaultTheFileHoldsAlready",
                  "[openai]\napi_key = sk-old\nocr = maybe\n",
                  {{"chunk_model", "b"}},
                  "key ocr",
                  nullptr},
        edit_case{"ASystemFaultUnderAKeyTheFileHolds",
                  "[openai]\napi_key = sk-old\nconcurrent_requests = 4\nSTREAM = false\n",
                  {{"chunk_model", "b"}},
                  nullptr,
                  "[openai]\napi_key = sk-old\nconcurrent_requests = 4\nSTREAM = false\nchunk_model = b\n",
                  0,
                  "[openai]\nconcurrent_requests = 40\nstream = maybe\n"},
        edit_case{"ASystemFaultUnderAKeyTheFileLacks",
                  simple,
                  {{"chunk_model", "b"}},
                  "key concurrent_requests in section [openai] of ",
                  nullptr,
                  0,
                  "[openai]\nconcurrent_requests = 40\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Over the system's defaults a form sends every value it shows: those the
// defaults gave stay out of the user's file, while a value that differs from
// them goes in, even the built-in default.
TEST(SaveSettingChangesOverSystemDefaults, WritesOnlyWhatDiffersFromThem) {
    const scratch_folder folder("settings-edit-defaults");
    const std::string defaults = folder.file("etc/config.ini");
    std::filesystem::create_directories(folder.file("etc"));
    write_whole_file(defaults, "[openai]\napi_key = sk-shared\nchunk_model = gpt-4.1-mini\nfinal_model = gpt-4.1\n");
    const std::string path = folder.file("config.ini");
    write_whole_file(path, "[openai]\napi_key = sk-old\n");

    // The values a form would show for this pair of files: the key from the user's file, both
    // models from the defaults.
    const std::vector<setting_change> shown = {
        {"api_key", "sk-old"}, {"chunk_model", "gpt-4.1-mini"}, {"final_model", "gpt-4.1"}};
    // With the changes applied the model is gpt-4.1, although the save below adds no line for it.
    EXPECT_EQ(edited_settings(path, shown, defaults).service.final_model, "gpt-4.1");
    save_setting_changes(path, shown, defaults);
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-old\n");

    // Only final_model now differs from the defaults, gpt-4o against gpt-4.1, so it alone gets a
    // line. Leaving it out would bring gpt-4.1 back at the next read.
    save_setting_changes(path, {{"api_key", "sk-old"}, {"chunk_model", "gpt-4.1-mini"}, {"final_model", "gpt-4o"}},
                         defaults);
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-old\nfinal_model = gpt-4o\n");
    EXPECT_EQ(read_settings(path, defaults).service.final_model, "gpt-4o");
    EXPECT_EQ(read_settings(path, defaults).service.chunk_model, "gpt-4.1-mini");
}

TEST(WrittenSettings, AreTheFilesOwnTextsOrNoneWithoutAFile) {
    const scratch_folder folder("settings-written");
    EXPECT_TRUE(written_settings(folder.file("none.ini")).empty());
    // Three things are tried at once: a key in mixed case, a value that read_settings would
    // refuse, and a section other than [openai].
    write_whole_file(folder.file("config.ini"), "[openai]\nAPI_Key = sk-1\nocr = maybe\n[x]\ny = 2\n");
    const ini_section written = written_settings(folder.file("config.ini"));
    // The two keys of [openai] are counted; y of section [x] is left out.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at("api_key"), "sk-1");
    // The text comes back as it stands in the file, with no check of its meaning.
    EXPECT_EQ(written.at("ocr"), "maybe");
}

}  // namespace
}  // namespace velloquin
