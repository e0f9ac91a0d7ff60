// The settings dialog as a user meets it: the form filled from config.ini,
// Save as a minimal edit, Cancel and Esc writing nothing, a refused value
// named at its field, Check asking the service without holding the window.
// Run without a session bus (the keyring box says why it is off), and in a
// private D-Bus session with a real GNOME Keyring (Keyring*).

#include "window/settings_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDialogButtonBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <future>
#include <memory>

#include "config/api_key_sources.h"
#include "keyring/system_keyring.h"
#include "support/fake_service.h"
#include "support/test_paths.h"
#include "window/run_setup_reading.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SettingsDialog : public ::testing::Test {
protected:
    SettingsDialog() { parent.show(); }

    // The dialog over `parent`, as Ctrl+, opens it, once the keyring has answered.
    settings_dialog& open(const QString& reason = {}) {
        dialog = open_settings(parent, {path, reason, false, hooks, defaults_path});
        QSignalSpy looked(dialog, &settings_dialog::keyring_looked_at);
        EXPECT_TRUE(looked.wait(20000)) << "the keyring never answered";
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return *dialog;
    }
    template <class W>
    W& part(const char* name) {
        auto* found = dialog->findChild<W*>(QLatin1String(name));
        if (found == nullptr) throw std::runtime_error(std::string("no ") + name);
        return *found;
    }
    QString note() { return part<QLabel>("note").text(); }
    void type_into(const char* name, const QString& text) {
        auto& line = part<QLineEdit>(name);
        line.setFocus();
        line.clear();
        QTest::keyClicks(&line, text);
    }
    // Return, the default button; true when the dialog saved and closed.
    bool press_return() {
        QSignalSpy saved(dialog, &settings_dialog::saved);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return saved.count() > 0 || saved.wait(10000);
    }
    // Return on a form the dialog refuses: it says so at once and writes nothing.
    bool refused_at_return() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return !dialog.isNull() && !dialog->busy() && dialog->isVisible();
    }
    std::time_t modified() const {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_nsec + info.st_mtim.tv_sec * 1000000000L : 0;
    }

    QApplication& application = test_application();
    QWidget parent;
    scratch_folder folder{"settings-dialog"};
    std::string path = folder.file("config.ini");
    std::string defaults_path;  // the system's defaults; empty: none
    client_hooks hooks = [] {
        client_hooks quick;
        quick.sleep = [](std::chrono::milliseconds) {};
        return quick;
    }();
    QPointer<settings_dialog> dialog;
};

// Files as people write them: Save with nothing changed leaves each byte as
// it was (the file is not even rewritten); Esc and Cancel write nothing
// whatever was changed in the form.
struct file_case {
    const char* name;
    std::string text;
    std::string defaults{};  // the system's defaults under it; empty: none
};

void PrintTo(const file_case& c, std::ostream* out) { *out << c.name; }

class SettingsDialogFiles : public SettingsDialog, public ::testing::WithParamInterface<file_case> {};

TEST_P(SettingsDialogFiles, SaveWithNothingChangedAndCancelLeaveTheFileAsItWas) {
    write_whole_file(path, GetParam().text);
    if (!GetParam().defaults.empty()) {
        defaults_path = folder.file("defaults.ini");
        write_whole_file(defaults_path, GetParam().defaults);
    }
    const std::time_t before = modified();

    open();
    EXPECT_TRUE(press_return()) << note().toStdString();
    EXPECT_EQ(read_whole_file(path), GetParam().text);
    EXPECT_EQ(modified(), before) << "rewritten with the same bytes";

    for (const bool by_escape : {true, false}) {
        open();
        type_into("base_url", QStringLiteral("https://elsewhere.example/v1"));
        part<QCheckBox>("stream").toggle();
        if (by_escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << "still open";
        EXPECT_EQ(read_whole_file(path), GetParam().text);
        EXPECT_EQ(modified(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, SettingsDialogFiles,
    ::testing::Values(file_case{"TheShippedFileWithAKey",
                                [] {
                                    std::string shipped = read_whole_file(VELLOQUIN_SOURCE_DIR "/resources/config.ini");
                                    return shipped.replace(shipped.find("api_key ="), 9, "api_key = sk-shipped");
                                }()},
                      file_case{"CommentsOddSpacingUnknownKeysAndOtherSections",
                                "; mine\n[openai]\n# key\nAPI_KEY:sk-1   \n\n  base_url = https://proxy.example/v1/  \n"
                                "chunk_model=gpt-4.1-mini\nocr = OFF\nstream = True\njournal = runs/journal.sqlite3\n"
                                "max_requests = 40\nfavourite = blue\n[tools]\nchunk_model = not ours\n"},
                      file_case{"KeyStoreFileSpelledOut",
                                "[openai]\r\napi_key = sk-2\r\nkey_store = file\r\nessay_style = Key-Points\r\n"},
                      file_case{"TheSystemsJournalElsewhere", "[openai]\napi_key = sk-3\n",
                                "[openai]\njournal = /srv/velloquin/journal.sqlite3\n"},
                      file_case{"EveryFieldFromTheSystem", "[openai]\napi_key = sk-4\n# mine\n",
                                "[openai]\norganization = org-lab\nbase_url = https://proxy.example/v1\n"
                                "chunk_model = lab-small\nfinal_model = lab-large\nconcurrent_requests = 2\n"
                                "stream = false\nessay_language = German\nessay_style = sections\nocr = off\n"
                                "ocr_languages = deu\njournal = off\n"},
                      file_case{"TheUsersJournalOffOverTheSystems",
                                "[openai]\napi_key = sk-5\njournal = OFF\nocr_languages = eng+fra\n",
                                "[openai]\njournal = lab/journal.sqlite3\nocr_languages = deu\n"},
                      file_case{"ASystemFaultUnderTheUsersOwnKey",
                                "[openai]\napi_key = sk-6\nconcurrent_requests = 4\n",
                                "[openai]\nconcurrent_requests = 40\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the lines of changed keys change; a key the file lacks is added.
TEST_F(SettingsDialog, SaveChangesOnlyTheLinesOfWhatWasChanged) {
    write_whole_file(path, "# mine\n[openai]\napi_key = sk-old\nchunk_model = small # cheap\n\n[x]\ny = 1\n");
    ::chmod(path.c_str(), 0644);
    open();
    type_into("api_key", QStringLiteral("sk-new"));
    part<QComboBox>("chunk_model").setCurrentText(QStringLiteral("gpt-4.1-mini"));
    part<QSpinBox>("concurrent_requests").setValue(3);
    part<QComboBox>("essay_style").setCurrentText(QStringLiteral("sections"));
    part<QCheckBox>("journal").setChecked(false);
    part<QLineEdit>("api_key").setFocus();
    ASSERT_TRUE(press_return()) << note().toStdString();
    EXPECT_EQ(read_whole_file(path),
              "# mine\n[openai]\napi_key = sk-new\nchunk_model = gpt-4.1-mini\nconcurrent_requests = 3\n"
              "essay_style = sections\njournal = off\n\n[x]\ny = 1\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a file holding a key";
}

// A refused value that a box or a number cannot show: the form shows what
// its absence reads as, and Save puts that in its place.
TEST_F(SettingsDialog, SaveReplacesARefusedValueTheFormCannotShow) {
    write_whole_file(path, "[openai]\napi_key = sk-1\nstream = maybe\nconcurrent_requests = 40\nocr = 2\n");
    open();
    EXPECT_EQ(part<QSpinBox>("concurrent_requests").value(), 4);
    ASSERT_TRUE(press_return()) << note().toStdString();
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-1\nstream = true\nconcurrent_requests = 4\nocr = on\n");
}

// A value the reader refuses: the field is named and focused, the file is
// not touched, the dialog stays open; mended, it saves.
struct refused_case {
    const char* name;
    const char* field;  // the line edit typed into; nullptr: the file's own fault
    const char* text;
    const char* note;  // how the note begins
};

void PrintTo(const refused_case& c, std::ostream* out) { *out << c.name; }

class SettingsDialogRefusal : public SettingsDialog, public ::testing::WithParamInterface<refused_case> {};

TEST_P(SettingsDialogRefusal, NamesTheFieldAndWritesNothing) {
    const refused_case& c = GetParam();
    const std::string text = c.field ? "[openai]\napi_key = sk-1\n" : "[openai]\napi_key = sk-1\nmax_requests = 0\n";
    write_whole_file(path, text);
    open();
    if (c.field) type_into(c.field, QString::fromUtf8(c.text));
    EXPECT_TRUE(refused_at_return());
    EXPECT_FALSE(dialog.isNull());
    EXPECT_THAT(note().toStdString(), StartsWith(c.note));
    EXPECT_THAT(note().toStdString(), ::testing::Not(HasSubstr("sk-1")));
    EXPECT_EQ(part<QLabel>("note").palette().color(QPalette::WindowText), QColor(0xff, 0x80, 0x80));
    if (c.field) {
        EXPECT_EQ(QApplication::focusWidget(), &part<QLineEdit>(c.field));
        EXPECT_TRUE(part<QLineEdit>(c.field).property("fault").toBool());
    }
    EXPECT_EQ(read_whole_file(path), text);
    if (!c.field) return;
    type_into(c.field, QString());
    EXPECT_TRUE(press_return()) << note().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    table, SettingsDialogRefusal,
    ::testing::Values(
        refused_case{"BaseUrlNotHttps", "base_url", "ftp://example.com/v1", "Base URL: key base_url in section"},
        refused_case{"BaseUrlPlainHttpElsewhere", "base_url", "http://10.0.0.5/v1",
                     "Base URL: key base_url in section [openai]"},
        refused_case{"KeyOfTwoWords", "api_key", "sk two", "API key: key api_key in "},
        refused_case{"OrganizationWithABlank", "organization", "org one", "Organization: key organization in "},
        refused_case{"OcrLanguages", "ocr_languages", "eng deu", "OCR languages: key ocr_languages"},
        refused_case{"AKeyTheFormDoesNotShow", nullptr, "", "key max_requests in section [openai]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first start: no file, the reason on top, the key field focused; the
// key typed and Return make the file, readable by its owner alone.
TEST_F(SettingsDialog, FirstStartMakesTheFileWithTheKeyTyped) {
    const std::string fresh = folder.file("home/.config/VelloQuin/config.ini");
    path = fresh;
    settings_dialog& shown = open(QStringLiteral("No settings yet: enter your API key and press Save."));
    shown.focus_key();
    EXPECT_EQ(QApplication::focusWidget(), &part<QLineEdit>("api_key"));
    EXPECT_EQ(part<QLabel>("reason_label").text(), "No settings yet: enter your API key and press Save.");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sk-typed"));
    ASSERT_TRUE(press_return()) << note().toStdString();
    EXPECT_EQ(read_whole_file(fresh), "[openai]\napi_key = sk-typed\n");
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Check asks for the model list with the form's values (not the file's),
// sends no completion, shows each item and fills both model lists with
// what the service offers. While the service takes its time the dialog
// goes on: typing works, nothing waits.
TEST_F(SettingsDialog, CheckAsksTheServiceWithoutHoldingTheDialog) {
    std::promise<void> release;
    fake_service service([answer = release.get_future().share()](const recorded_request& request, std::size_t) {
        answer.wait_for(std::chrono::seconds(30));
        return asks_for_models(request) ? model_list_reply({"gpt-4.1", "gpt-4o", "text-embedding-3-small"})
                                        : completion_reply("never");
    });
    write_whole_file(path, "[openai]\napi_key = sk-file\n");
    open();
    type_into("api_key", QStringLiteral("sk-form"));
    type_into("base_url", QString::fromStdString(service.base_url()));
    QSignalSpy checked(dialog, &settings_dialog::checked);
    QPushButton* check = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QStringLiteral("Check")) check = button;
    }
    ASSERT_NE(check, nullptr);
    check->click();  // returns at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.request_count() == 1; }, 10000));
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(check->isEnabled());
    type_into("organization", QStringLiteral("org-while-waiting"));
    EXPECT_EQ(part<QLineEdit>("organization").text(), "org-while-waiting");
    release.set_value();
    ASSERT_TRUE(checked.wait(10000));

    EXPECT_EQ(part<QLabel>("key_result").text(), "key: ok");
    EXPECT_EQ(part<QLabel>("chunk_result").text().toStdString(),
              "chunk_model: \"gpt-4o-mini\" is not on the service's model list; it offers: gpt-4.1, gpt-4o, "
              "text-embedding-3-small");
    EXPECT_EQ(part<QLabel>("final_result").text(), "final_model: ok");
    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_TRUE(asks_for_models(service.requests()[0]));
    EXPECT_EQ(service.requests()[0].headers.at("authorization"), "Bearer sk-form");
    QComboBox& chunk = part<QComboBox>("chunk_model");
    QStringList offered;
    for (int i = 0; i < chunk.count(); ++i) offered.push_back(chunk.itemText(i));
    EXPECT_EQ(offered, QStringList({"gpt-4.1", "gpt-4o", "text-embedding-3-small"}));
    EXPECT_EQ(chunk.currentText(), "gpt-4o-mini") << "the choice stays until the user picks another";
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-file\n") << "Check writes nothing";
}

// The system's defaults show where the user's file has no value, and Save
// leaves them out of the user's file unless the user changes them.
TEST_F(SettingsDialog, ShowsTheSystemsDefaultsAndSavesOnlyWhatTheUserChanged) {
    defaults_path = folder.file("defaults.ini");
    write_whole_file(defaults_path,
                     "[openai]\nchunk_model = lab-small\nfinal_model = lab-large\nessay_language = German\n");
    write_whole_file(path, "[openai]\napi_key = sk-file\n");
    open();
    EXPECT_EQ(part<QLabel>("config_file_label").text().toStdString(),
              "Save writes to " + path + "; what it leaves unset comes from " + defaults_path);
    EXPECT_EQ(part<QComboBox>("chunk_model").currentText(), "lab-small");
    EXPECT_EQ(part<QLineEdit>("essay_language").text(), "German");
    part<QComboBox>("final_model").setCurrentText(QStringLiteral("gpt-4o"));
    ASSERT_TRUE(press_return()) << note().toStdString();
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-file\nfinal_model = gpt-4o\n");
}

// A service without a model list: the key is checked alone, the models are
// said to be unchecked, and the check passes.
TEST_F(SettingsDialog, CheckOfAServiceWithoutAModelListPassesOnTheKey) {
    fake_service service([](const recorded_request& request, std::size_t) {
        return asks_for_models(request)
                   ? error_reply(404, "Unknown request URL: GET /v1/models", "invalid_request_error")
                   : error_reply(400, "Invalid 'messages': empty array.", "invalid_request_error");
    });
    write_whole_file(path, "[openai]\napi_key = sk-file\nbase_url = " + service.base_url() + "\n");
    open();
    QSignalSpy checked(dialog, &settings_dialog::checked);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QStringLiteral("Check")) button->click();
    }
    ASSERT_TRUE(checked.wait(10000));

    EXPECT_EQ(part<QLabel>("key_result").text(), "key: ok");
    EXPECT_EQ(part<QLabel>("chunk_result").text(), "models: the service does not list its models; not checked");
    EXPECT_TRUE(part<QLabel>("final_result").isHidden());
    EXPECT_EQ(note(), "Check: the key is fine; the models cannot be checked.");
    EXPECT_EQ(service.request_count(), 2u);
}

TEST_F(SettingsDialog, WithoutAKeyringTheBoxIsOffAndSaysWhy) {
    if (probe_keyring().available) GTEST_SKIP() << "a keyring answers here";
    write_whole_file(path, "[openai]\napi_key = sk-1\n");
    open();
    EXPECT_FALSE(part<QCheckBox>("keyring_box").isEnabled());
    EXPECT_FALSE(part<QCheckBox>("keyring_box").isChecked());
    EXPECT_THAT(part<QLabel>("keyring_note").text().toStdString(), StartsWith("No system keyring here ("));
    EXPECT_THAT(part<QLabel>("keyring_note").text().toStdString(), HasSubstr("the key stays in the file"));
}

// Without a keyring the box is off: Save leaves the key's lines as the file
// has them, unless the user changed the key, which then stays in the file.
struct boxless_case {
    const char* name;
    const char* file;
    const char* defaults;  // the system's defaults; nullptr: none
    const char* typed;     // into the key field; nullptr: nothing
    const char* after;     // the file after Save
};

void PrintTo(const boxless_case& c, std::ostream* out) { *out << c.name; }

class SettingsDialogWithoutAKeyring : public SettingsDialog, public ::testing::WithParamInterface<boxless_case> {};

TEST_P(SettingsDialogWithoutAKeyring, SavesTheKeyOnlyWhenTheUserChangedIt) {
    if (probe_keyring().available) GTEST_SKIP() << "a keyring answers here";
    const boxless_case& c = GetParam();
    write_whole_file(path, c.file);
    if (c.defaults) {
        defaults_path = folder.file("defaults.ini");
        write_whole_file(defaults_path, c.defaults);
    }
    open();
    ASSERT_FALSE(part<QCheckBox>("keyring_box").isEnabled());
    if (c.typed) type_into("api_key", QString::fromUtf8(c.typed));
    part<QLineEdit>("organization").setFocus();
    ASSERT_TRUE(press_return()) << note().toStdString();
    EXPECT_EQ(read_whole_file(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    table, SettingsDialogWithoutAKeyring,
    ::testing::Values(boxless_case{"KeyringStoreNothingTyped", "[openai]\napi_key =\nkey_store = keyring\n", nullptr,
                                   nullptr, "[openai]\napi_key =\nkey_store = keyring\n"},
                      boxless_case{"TheSystemsKeyringStoreNothingTyped", "[openai]\napi_key =\n",
                                   "[openai]\nkey_store = keyring\n", nullptr, "[openai]\napi_key =\n"},
                      boxless_case{"KeyringStoreKeyTyped", "[openai]\napi_key =\nkey_store = keyring\n", nullptr,
                                   "sk-typed", "[openai]\napi_key = sk-typed\nkey_store = file\n"},
                      boxless_case{"FileStoreKeyCleared", "[openai]\napi_key = sk-old\n", nullptr, "",
                                   "[openai]\napi_key =\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the keyring answers, the box is off but still says where the file
// keeps the key: a key typed for the keyring is not saved into the file,
// while Save of the other fields leaves the key's lines alone.
TEST_F(SettingsDialog, BeforeTheKeyringAnswersAKeyForItIsNotSavedIntoTheFile) {
    const std::string text = "[openai]\napi_key =\nkey_store = keyring\n";
    write_whole_file(path, text);
    dialog = open_settings(parent, {path, {}, false, hooks, defaults_path});
    QSignalSpy looked(dialog, &settings_dialog::keyring_looked_at);
    // No event is handled before Save: the keyring's answer cannot arrive.
    auto& box = part<QCheckBox>("keyring_box");
    ASSERT_FALSE(box.isEnabled());
    ASSERT_TRUE(box.isChecked());
    auto& save = *dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    part<QLineEdit>("api_key").setText(QStringLiteral("sk-typed"));
    save.click();
    EXPECT_EQ(note(), "API key: the system keyring has not answered yet; Save again when it has");
    EXPECT_EQ(looked.count(), 0) << "the keyring answered before Save";
    EXPECT_EQ(read_whole_file(path), text);

    part<QLineEdit>("api_key").setText(QString());
    part<QComboBox>("chunk_model").setCurrentText(QStringLiteral("small"));
    QSignalSpy saved(dialog, &settings_dialog::saved);
    save.click();
    ASSERT_TRUE(saved.wait(10000)) << note().toStdString();
    EXPECT_EQ(read_whole_file(path), text + "chunk_model = small\n");
}

// In a private session with a real keyring: the key kept there from the
// dialog is the one velloquin-cli sends, while config.ini holds none; the
// dialog shows it again when opened anew.
TEST_F(SettingsDialog, KeyringKeepsTheKeyThatVelloquinCliSends) {
    if (!probe_keyring().available) GTEST_SKIP() << "no keyring here (run in a private session)";
    fake_service service([](const recorded_request& request, std::size_t) {
        return asks_for_models(request) ? model_list_reply({"gpt-4o", "gpt-4o-mini"}) : completion_reply("unused");
    });
    write_whole_file(path, "# by hand\n[openai]\napi_key = sk-in-the-file\nbase_url = " + service.base_url() + "\n");
    open();
    ASSERT_TRUE(part<QCheckBox>("keyring_box").isEnabled()) << part<QLabel>("keyring_note").text().toStdString();
    type_into("api_key", QStringLiteral("sk-kept-in-keyring"));
    part<QCheckBox>("keyring_box").setChecked(true);
    part<QLineEdit>("api_key").setFocus();
    ASSERT_TRUE(press_return()) << note().toStdString();

    EXPECT_EQ(read_whole_file(path),
              "# by hand\n[openai]\napi_key =\nbase_url = " + service.base_url() + "\nkey_store = keyring\n");
    EXPECT_EQ(find_key_in_keyring(service.base_url()), "sk-kept-in-keyring");
    EXPECT_EQ(read_run_setup(path, system_key_places()).service.api_key, "sk-kept-in-keyring");
    const std::string cli = VELLOQUIN_BINARY_DIR "/bin/velloquin-cli";
    FILE* checked = ::popen((cli + " --config '" + path + "' --check 2>&1").c_str(), "r");
    ASSERT_NE(checked, nullptr);
    std::string lines;
    for (char buffer[256]; std::fgets(buffer, sizeof buffer, checked) != nullptr;) lines += buffer;
    EXPECT_EQ(::pclose(checked), 0) << lines;
    EXPECT_THAT(lines, HasSubstr("key: ok"));
    EXPECT_THAT(lines, ::testing::Not(HasSubstr("sk-kept")));
    ASSERT_GT(service.request_count(), 0u);
    EXPECT_EQ(service.requests().back().headers.at("authorization"), "Bearer sk-kept-in-keyring");

    open();
    EXPECT_TRUE(part<QCheckBox>("keyring_box").isChecked());
    EXPECT_EQ(part<QLineEdit>("api_key").text(), "sk-kept-in-keyring");
    dialog->reject();
    remove_key_from_keyring(service.base_url());
}

}  // namespace
}  // namespace velloquin
