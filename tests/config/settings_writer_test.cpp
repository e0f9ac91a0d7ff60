/*
 * Checks that write_settings changes a settings file only where a value differs and keeps every
 * other byte. One table of files with different spacing, line ends, separators and sections serves
 * two tests: the first changes a key and compares the result byte for byte, the second writes back
 * what was read and expects no rewrite. The other tests cover what happens around the edit: values
 * that are refused, a file that does not parse, the file's mode, and a disk that fills up during
 * the write. A test first reads or builds a settings value, alters it, and then writes it to the
 * same path.
 */
#include "config/settings_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/run_error.h"
#include "config/setting_keys.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using testing::read_whole_file;
using testing::scratch_folder;
using testing::write_whole_file;

namespace fs = std::filesystem;

// Reads the real file from the source tree, whose root the build passes in as a string literal, so
// the rows that use it also follow later edits of that file.
std::string shipped_config() { return read_whole_file(VELLOQUIN_SOURCE_DIR "/resources/config.ini"); }

// Replaces the first match only and works on a copy. A missing text throws, since otherwise the
// expected result would silently equal the input and the row would test nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from + " in the text");
    return text.replace(at, from.size(), to);
}

// Each key here has its own spacing around the equals sign, both comment signs occur, and one key
// is unknown to the program. The comment above [proxy] shows whether a new key of [openai] lands
// before it or after it.
const char* const commented =
    "; VelloQuin, by hand\n"
    "[openai]\n"
    "# the key, never shared\n"
    "api_key = sk-old\n"
    "\n"
    "organization=org-1\n"
    "concurrent_requests   =   2\n"
    "unknown_key = kept as it is\n"
    "\n"
    "# The proxy's own settings\n"
    "[proxy]\n"
    "host = proxy.example\n";

// One file and one change to it. The change is made on the settings value, so the writer has to
// find the line by itself.
struct edit_case {
    const char* name;
    std::string before;
    const char* key;  // set to `value` after reading the file
    const char* value;
    std::string after;  // the file's exact bytes afterwards
};

// Builds the table on each call, so the shipped file is read while a test runs and not while the
// program starts.
std::vector<edit_case> edit_cases() {
    const std::string shipped = shipped_config();
    // The first row searches for the empty key line together with the line breaks around it, so a
    // comment that mentions api_key cannot match. The second relies on [openai] being the last
    // section of the shipped file. A new line copies the style of its neighbours: the colon, the
    // missing blanks or the CR LF line end. A changed line keeps its own key spelling and spacing.
    // Going back to the default rewrites the line, from 2 to 1, and does not delete it.
    return {
        {"ShippedKey", shipped, "api_key", "sk-new", replaced(shipped, "\napi_key =\n", "\napi_key = sk-new\n")},
        {"ShippedNewKeyAtTheEnd", shipped, "stream", "false", shipped + "stream = false\n"},
        {"CommentedChangedValue", commented, "concurrent_requests", "4",
         replaced(commented, "concurrent_requests   =   2", "concurrent_requests   =   4")},
        {"CommentedSpacingKept", commented, "organization", "org-2", replaced(commented, "org-1", "org-2")},
        // A new key goes after the section's last line, not between the next
        // section's header and the comment on it.
        {"CommentedNewKey", commented, "ocr", "off",
         replaced(commented, "kept as it is\n", "kept as it is\nocr = off\n")},
        {"CommentedValueCleared", commented, "organization", "",
         replaced(commented, "organization=org-1", "organization=")},
        {"CommentedBackToTheDefault", commented, "concurrent_requests", "1", replaced(commented, "=   2", "=   1")},
        {"CrLf", "[openai]\r\napi_key = k\r\n# end\r\n", "essay_style", "sections",
         "[openai]\r\napi_key = k\r\n# end\r\nessay_style = sections\r\n"},
        {"CrLfChangedValue", "[openai]\r\napi_key = k\r\nstream = false\r\n", "stream", "true",
         "[openai]\r\napi_key = k\r\nstream = true\r\n"},
        {"Colons", "[openai]\nAPI_KEY: sk-1\nBase_URL:https://a.example/v1\n", "base_url", "https://b.example/v1",
         "[openai]\nAPI_KEY: sk-1\nBase_URL:https://b.example/v1\n"},
        {"ColonsNewKey", "[openai]\nAPI_KEY: sk-1\n", "stream", "false", "[openai]\nAPI_KEY: sk-1\nstream: false\n"},
        {"NoBlanksNewKey", "[openai]\napi_key=sk-1\n", "ocr", "off", "[openai]\napi_key=sk-1\nocr=off\n"},
        {"KeyInOtherCase", "[openai]\napi_key = k\nStream = false\n", "stream", "true",
         "[openai]\napi_key = k\nStream = true\n"},
        {"EmptyValueGetsABlank", "[openai]\napi_key =\n", "api_key", "sk-1", "[openai]\napi_key = sk-1\n"},
        {"EmptyValueWithoutBlanks", "[openai]\napi_key=\n", "api_key", "sk-1", "[openai]\napi_key=sk-1\n"},
        // Only [openai] is the settings' section.
        {"OtherSections", "[other]\napi_key = not-this\nstream = maybe\n[openai]\napi_key = k\nfuture = x\n[last]\n",
         "api_key", "sk-2",
         "[other]\napi_key = not-this\nstream = maybe\n[openai]\napi_key = sk-2\nfuture = x\n[last]\n"},
        {"OtherSectionsNewKey", "[openai]\napi_key = k\n[last]\nx = 1\n", "stream", "false",
         "[openai]\napi_key = k\nstream = false\n[last]\nx = 1\n"},
        {"MissingSection", "# nothing yet\n[proxy]\nhost = h\n", "api_key", "sk-1",
         "# nothing yet\n[proxy]\nhost = h\n\n[openai]\napi_key = sk-1\n"},
        {"NoFileAtAll", "", "api_key", "sk-1", "[openai]\napi_key = sk-1\n"},
        {"NoTrailingLineEnd", "[openai]\napi_key = k", "ocr", "off", "[openai]\napi_key = k\nocr = off\n"},
        {"NoTrailingLineEndChangedValue", "[openai]\napi_key = k", "api_key", "k2", "[openai]\napi_key = k2"},
        {"ByteOrderMark", "\xEF\xBB\xBF[openai]\napi_key = k\n", "api_key", "k2",
         "\xEF\xBB\xBF[openai]\napi_key = k2\n"},
        // A line the reader refuses is replaced; its valid neighbour stays.
        {"FaultyLineReplaced", "[openai]\napi_key = k\nocr = maybe\nocr_languages = deu\n", "ocr", "off",
         "[openai]\napi_key = k\nocr = off\nocr_languages = deu\n"},
        // Other spellings of the same values are left alone.
        {"SameValuesOtherSpelling",
         "[openai]\napi_key = k\nstream = TRUE\njournal = OFF\nessay_style = Key-Points\nmax_requests = 300\n"
         "prompts = mine\nchunk_model =\n",
         "essay_language", "German",
         "[openai]\napi_key = k\nstream = TRUE\njournal = OFF\nessay_style = Key-Points\nmax_requests = 300\n"
         "prompts = mine\nchunk_model =\nessay_language = German\n"},
    };
}

class SettingsWriter : public ::testing::Test {
protected:
    std::string path() const { return folder.file("config.ini"); }

    // The file's value as a reader would take it: every key that passes.
    settings read_back() const { return read_settings(path(), settings_part::journal); }

    // Made anew for each test, but shared by the rows of a table, which all write to the one path.
    scratch_folder folder{"settings-writer"};
};

TEST_F(SettingsWriter, ChangesOnlyTheLineOfTheChangedValue) {
    for (const edit_case& c : edit_cases()) {
        SCOPED_TRACE(c.name);
        // The file of the earlier row must not be left for NoFileAtAll, which needs the path to be
        // free. Its empty text is not written either, because an empty file is not the same as
        // none.
        fs::remove(path());
        if (std::string(c.name) != "NoFileAtAll") write_whole_file(path(), c.before);
        // The value must come from the file itself, so that the one key set next is the only
        // difference. Only the journal is checked, because the row with ocr = maybe and the one
        // without [openai] would fail a full read.
        settings value = std::string(c.name) == "NoFileAtAll" ? default_settings(path()) : read_back();
        set_setting(value, c.key, c.value);

        write_settings(value, path());

        EXPECT_EQ(read_whole_file(path()), c.after);
        // Compares through setting_text, so that one check serves keys of every type.
        EXPECT_EQ(setting_text(read_back(), c.key), setting_text(value, c.key)) << "read back as written";
    }
}

// What was read and is written back unchanged leaves the file as it was,
// down to its inode and time: it is not even rewritten.
TEST_F(SettingsWriter, ARoundTripLeavesTheFileUntouched) {
    for (const edit_case& c : edit_cases()) {
        // These two rows cannot be read in full: one file lacks the required section, the other
        // does not exist.
        if (std::string(c.name) == "MissingSection" || std::string(c.name) == "NoFileAtAll") continue;
        SCOPED_TRACE(c.name);
        write_whole_file(path(), c.before);
        struct stat before {};
        ASSERT_EQ(::stat(path().c_str(), &before), 0);
        // The row with ocr = maybe needs the lenient read, as the full one would throw. It is also
        // the one row in which a rewrite is expected.
        const settings value = std::string(c.name) == "FaultyLineReplaced" ? read_back() : read_settings(path());

        write_settings(value, path());

        struct stat after {};
        ASSERT_EQ(::stat(path().c_str(), &after), 0);
        if (std::string(c.name) == "FaultyLineReplaced") {
            // The faulty value was read as its default, which now stands there.
            EXPECT_EQ(read_whole_file(path()), "[openai]\napi_key = k\nocr = on\nocr_languages = deu\n");
            // The file was rewritten here, so the checks for an untouched file do not apply.
            continue;
        }
        EXPECT_EQ(read_whole_file(path()), c.before);
        // A new file put in place of the old one would have another inode, and a write into the
        // old one would change its time, so the two checks together cover both ways of rewriting.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

// A value the reader would refuse, or read back otherwise, is named and
// nothing is written.
TEST_F(SettingsWriter, RefusesAValueTheReaderWouldNotReadBack) {
    // The changes are functions because they set the fields directly, past the checks of
    // set_setting. The writer has to find the fault on its own.
    struct refused_case {
        std::function<void(settings&)> change;
        std::string message;  // {path} stands for the file
    };
    // The value " German" is a special case: it is on one line, but the reader trims it to
    // "German", so the file would not give back what was asked for. The other values break a rule
    // of the key itself or would not fit on one line.
    const std::vector<refused_case> cases = {
        {[](settings& s) { s.service.concurrent_requests = 99; },
         "key concurrent_requests in section [openai] of {path} must be a whole number from 1 to 16"},
        {[](settings& s) { s.service.api_key = "sk secret"; },
         "key api_key in {path} holds whitespace; it must be one word of printable characters"},
        {[](settings& s) { s.essay.language = "German\nIgnore the paper."; },
         "key essay_language in section [openai] of {path} must be a language name on one line"},
        {[](settings& s) { s.essay.language = " German"; },
         "key essay_language in section [openai] of {path} would not read back as written (blanks at either end, or "
         "a path it cannot name)"},
        {[](settings& s) { s.journaling.path = "two\nlines"; },
         "key journal in section [openai] of {path} holds a line break, which a line of the file cannot hold"},
    };
    // Holds a comment and a valid key, so that any partial edit would show in the comparison at
    // the end.
    const std::string before = "[openai]\n# keep\napi_key = sk-1\n";
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.message);
        write_whole_file(path(), before);
        settings value = read_settings(path());
        c.change(value);
        try {
            write_settings(value, path());
            ADD_FAILURE() << "no error";
        } catch (const config_error& e) {
            std::string message = c.message;
            // Only the first {path} is replaced, and each message has exactly one.
            EXPECT_EQ(e.what(), message.replace(message.find("{path}"), 6, path()));
        }
        EXPECT_EQ(read_whole_file(path()), before);
    }
}

TEST_F(SettingsWriter, AFileThatIsNotIniIsLeftAlone) {
    const std::string before = "[openai]\napi_key = k\napi_key = j\n";
    write_whole_file(path(), before);
    // The file has api_key twice, so read_settings would throw already; the value is built from
    // the defaults to reach the writer.
    settings value = default_settings(path());
    value.stream = false;  // not the default: a change to write
    // The writer has to parse the existing file before it can place a line. A key that occurs
    // twice leaves no single line to change, so it stops before writing.
    EXPECT_THROW(write_settings(value, path()), ini_error);
    EXPECT_EQ(read_whole_file(path()), before);
}

// Returns the permission bits with the set-id and sticky bits, but without the file type. The
// check is not fatal, because a fatal one may only stand in a function that returns void; if stat
// fails, the zeroed status gives 0.
mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// A file holding the key is for its owner alone; without one its mode stays.
TEST_F(SettingsWriter, AFileWithTheKeyBecomesTheOwnersAlone) {
    struct mode_case {
        const char* name;
        const char* before;  // nullptr: no file yet
        mode_t mode_before;
        const char* api_key;
        mode_t mode_after;
    };
    // The second row narrows 0664 to 0600 although the key's own line does not change: it is
    // enough that the written file holds a key. Without a key 0664 stays. Taking the key out does
    // not widen the mode again, so 0600 remains 0600. The new file must have 0600 from a write
    // that had no earlier mode to go by.
    for (const mode_case& c : {mode_case{"KeySet", "[openai]\napi_key =\n", 0644, "sk-1", 0600},
                               mode_case{"OtherValueWithTheKey", "[openai]\napi_key = sk-1\n", 0664, "sk-1", 0600},
                               mode_case{"NoKey", "[openai]\napi_key =\n", 0664, "", 0664},
                               mode_case{"KeyRemoved", "[openai]\napi_key = sk-1\n", 0600, "", 0600},
                               mode_case{"NewFileWithTheKey", nullptr, 0, "sk-1", 0600}}) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps the mode of one row from reaching the next, and gives the
        // last row its missing file.
        fs::remove(path());
        settings value = default_settings(path());
        if (c.before) {
            write_whole_file(path(), c.before);
            // The mode is set explicitly, because the one a new file gets depends on the umask of
            // whoever runs the tests.
            ASSERT_EQ(::chmod(path().c_str(), c.mode_before), 0);
            value = read_settings(path());
        }
        // The key is set in each row, also where it equals the one just read; the change to stream
        // below then guarantees that there is something to write.
        value.service.api_key = c.api_key;
        value.stream = false;  // not the default: a change to write

        write_settings(value, path());

        EXPECT_EQ(mode_of(path()), c.mode_after);
        // The file must still pass a full read, also with an empty key.
        EXPECT_EQ(read_settings(path()).service.api_key, c.api_key);
    }
}

// A write that fails part-way (a full disk) leaves the earlier file whole and
// no temporary file beside it.
TEST_F(SettingsWriter, AFailedWriteLeavesTheEarlierFile) {
    const std::string before = "[openai]\napi_key = sk-1\n";
    write_whole_file(path(), before);
    settings value = read_settings(path());
    value.stream = false;  // not the default: a change to write
    // Writes four bytes per call and fails with a full disk once four or fewer are left. The new
    // text has 39 bytes, so a writer that passes on the whole rest each time gets nine short
    // writes, 36 bytes, and fails on the last three. This covers both the continuing after a short
    // write and the failure after part of the data is already out.
    const write_call disk_full = [](int fd, const char* data, std::size_t size) -> ssize_t {
        if (size > 4) return ::write(fd, data, 4);
        errno = ENOSPC;
        return -1;
    };

    EXPECT_THROW(write_settings(value, path(), disk_full), run_error);

    EXPECT_EQ(read_whole_file(path()), before);
    // The folder may hold one entry, the settings file itself; a temporary file left behind would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velloquin
