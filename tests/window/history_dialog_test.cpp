// The window and the journal: Ctrl+H lists the kept essays with the chosen
// one's first lines; Open shows it in the summary area without moving
// anything, Save As… writes it, Delete takes it out; a run started from the
// window keeps its essay; a journal fault is a warning on standard error and
// in the line under the bar while the status line stays clean.

#include "window/history_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"
#include "window/window_commands.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Members are built in the order they are declared and later ones use earlier ones: parts refers
// to widgets inside *window, and the paths come from folder. Moving a member above one it uses
// would read it before it exists.
class WindowHistory : public ::testing::Test {
protected:
    // The body runs after the members are built, so the folder and the path are ready. 300 words
    // fit in one summary, which the request counts in the run tests below rely on.
    WindowHistory() { write_pdf(paper, {numbered_words(300)}); }

    // Puts a finished essay into the journal without running anything. The history lists the
    // newest first, so of two calls the second gives row 0 and the first row 1. The ASSERT leaves
    // only this helper, not the test that called it.
    void keep_essay(journal& j, const std::string& essay) {
        const auto record = j.begin_run(paper, [](const std::string&) {});
        ASSERT_TRUE(record);
        record->record_essay({essay, "gpt-3.5-turbo", "gpt-4"});
    }

    std::unique_ptr<main_window> window = make_shown_window();
    window_parts parts = parts_of(*window);
    scratch_folder folder{"window-history"};
    std::string paper = folder.file("paper.pdf");
    std::string journal_path = folder.file("VelloQuin/journal.sqlite3");
    std::ostringstream out, err;
    // The console writes into out and err, so a test can compare the exact text of a warning or
    // check that none came.
    window_console console{out, err, {}};
    scripted_dialog files;
};

// Finds the preview by its accessible name. The fallback text is not empty because an empty
// preview is a valid result, as after the last delete; a missing widget must not pass for one.
QString preview_of(const QDialog& dialog) {
    for (const QPlainTextEdit* area : dialog.findChildren<QPlainTextEdit*>()) {
        if (area->accessibleName() == QStringLiteral("First lines of the essay")) return area->toPlainText();
    }
    return QStringLiteral("(no preview)");
}

// The fallback differs from "", which is what the note holds after a cancelled save.
QString note_of(const QDialog& dialog) {
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->accessibleName() == QStringLiteral("Result")) return label->text();
    }
    return QStringLiteral("(no note)");
}

// The whole text has to match, the ellipsis in "Save As…" included. There is no button to return a
// reference to when none matches, so it throws, which fails the test.
QPushButton& button_of(const QDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) return *button;
    }
    throw std::runtime_error("no button " + text.toStdString());
}

TEST_F(WindowHistory, OpenShowsTheEssayUnderItsPaperAndSaysWhereItCameFromAndMovesNothing) {
    journal j(journal_path);
    keep_essay(j, "The older essay.");
    keep_essay(j, "The newer essay, longer.");
    // A different paper and some text are put in place first, so that the checks after Open can
    // tell replaced from never set.
    window->choose_paper(QStringLiteral("/p/another.pdf"));
    parts.summary_output.setPlainText(QStringLiteral("what was there"));
    const QRect area = parts.summary_output.geometry();
    const QSize size = window->size();

    history_dialog* dialog = open_history(*window, j, console, files.dialog());
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // Only the end of the text is fixed: "The newer essay, longer." has 4 words and "The older
    // essay." has 3. The whole line is compared with history_item_text below.
    EXPECT_THAT(list->item(0)->text().toStdString(), ::testing::EndsWith("   paper.pdf   4 words"));
    EXPECT_THAT(list->item(1)->text().toStdString(), ::testing::EndsWith("   paper.pdf   3 words"));
    EXPECT_EQ(list->item(0)->text(), history_item_text(j.essays()[0]));
    EXPECT_EQ(preview_of(*dialog), "The newer essay, longer.");

    // A QPointer turns null when its object is deleted, while dialog would be left dangling. From
    // the Return key on, only watched may be looked at.
    const QPointer<QDialog> watched(dialog);
    list->setCurrentRow(1);
    EXPECT_EQ(preview_of(*dialog), "The older essay.");
    QTest::keyClick(list, Qt::Key_Return);  // the default button, Open
    // deleteLater() waits for an event loop, and none runs here. Sending the deferred deletions by
    // hand makes the closed dialog go now, before watched is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(parts.summary_output.toPlainText(), QStringLiteral("The older essay."));
    EXPECT_EQ(parts.file_label.text(), "paper.pdf");
    EXPECT_EQ(window->paper_path(), "") << "another.pdf is not the essay's paper";
    // Index 1 is the older essay, the one chosen in the list, so the time shown must be its own
    // and not the newest one's.
    EXPECT_EQ(window->status_text().toStdString(),
              "Status: From history, " + local_date_time(j.essays()[1].finished_at));
    EXPECT_TRUE(watched.isNull()) << "the list closes once an essay is opened";
    EXPECT_EQ(parts.summary_output.geometry(), area);
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WindowHistory, CtrlHOpensTheHistoryOnceOffered) {
    journal j(journal_path);
    keep_essay(j, "An essay.");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The first press comes before connect_history and must do nothing; the same press after it
    // opens the dialog. This shows that the key depends on the history being offered.
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(window->findChild<QDialog*>(), nullptr) << "no journal, no history";
    connect_history(*window, j, console, files.dialog());
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
    auto* dialog = window->findChild<history_dialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QListWidget*>()->count(), 1);
    // Each part the history shows has a name a screen reader says.
    std::vector<QWidget*> shown;
    for (QWidget* widget : dialog->findChildren<QListWidget*>()) shown.push_back(widget);
    for (QWidget* widget : dialog->findChildren<QPlainTextEdit*>()) shown.push_back(widget);
    for (QWidget* widget : dialog->findChildren<QLabel*>()) shown.push_back(widget);
    for (QWidget* widget : dialog->findChildren<QPushButton*>()) shown.push_back(widget);
    // The exact count proves that the loop below looks at something, and makes an added list, text
    // area, label or button fail here until the number is changed too.
    EXPECT_EQ(shown.size(), 7u);
    for (const QWidget* widget : shown) {
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
    }
    dialog->close();
}

TEST_F(WindowHistory, AnUnreadableJournalIsOneWarningAndNoList) {
    // 4096 letters x are no SQLite database. Making the journal raises nothing; the fault comes
    // out when open_history reads it, and is then the only text in err.
    write_whole_file(folder.file("garbage"), std::string(4096, 'x'));
    const journal j(folder.file("garbage"));
    const QString status = parts.status_label.text();
    EXPECT_EQ(open_history(*window, j, console, files.dialog()), nullptr);
    EXPECT_EQ(err.str(), "VelloQuin: warning: journal \"" + folder.file("garbage") + "\": file is not a database\n");
    EXPECT_EQ(parts.status_label.text(), status);
}

// Save As… writes the chosen essay whole, says so in the history, and
// leaves the window as it was; a cancelled dialog writes nothing, a folder
// is refused.
TEST_F(WindowHistory, SaveAsWritesTheChosenEssayAndSaysSo) {
    journal j(journal_path);
    keep_essay(j, "The older essay.\nIts end.");
    keep_essay(j, "The newer essay.");
    std::filesystem::create_directories(folder.file("a-folder"));
    const QString saved = QString::fromStdString(folder.file("saved.md"));
    // The answers are used up in this order, one for each click on Save As…: an empty name for a
    // cancelled dialog, then a file, then a folder, which cannot be written as a file.
    files.answers = {QString(), saved, QString::fromStdString(folder.file("a-folder"))};
    history_dialog* dialog = open_history(*window, j, console, files.dialog());
    ASSERT_NE(dialog, nullptr);
    // The older essay is chosen because row 0 is chosen on opening; a save that ignored the choice
    // would write the newer one.
    dialog->findChild<QListWidget*>()->setCurrentRow(1);
    QPushButton& save_as = button_of(*dialog, "Save As…");

    save_as.click();  // cancelled
    EXPECT_FALSE(std::filesystem::exists(saved.toStdString()));
    EXPECT_EQ(note_of(*dialog), "");
    save_as.click();
    EXPECT_EQ(read_whole_file(saved.toStdString()), "The older essay.\nIts end.");
    EXPECT_EQ(note_of(*dialog), "Saved to saved.md");
    // Index 1 is the second click's request. It must have asked for a file to save, not for one to
    // open.
    EXPECT_EQ(files.requests.at(1).save, true);
    save_as.click();
    // The refused folder replaces the earlier "Saved to" note and is also written to standard
    // error, while the checks below show that the main window's status and output file are
    // untouched.
    EXPECT_THAT(note_of(*dialog).toStdString(), ::testing::StartsWith("Error: "));
    EXPECT_THAT(note_of(*dialog).toStdString(), HasSubstr("a-folder"));
    EXPECT_THAT(err.str(), StartsWith("VelloQuin: error: "));

    EXPECT_EQ(window->status_text(), "Status: Idle");
    EXPECT_EQ(window->output_path(), "") << "the window's output file is its own";
    EXPECT_EQ(parts.summary_output.toPlainText(), "");
    dialog->close();
}

// Delete asks first; No keeps the essay, Yes takes it out of the journal
// and the list. With none left the list says so and its buttons rest.
TEST_F(WindowHistory, DeleteAsksThenTakesTheEssayOutOfTheHistory) {
    journal j(journal_path);
    keep_essay(j, "The older essay.");
    keep_essay(j, "The newer essay.");
    history_dialog* dialog = open_history(*window, j, console, files.dialog());
    ASSERT_NE(dialog, nullptr);
    auto& list = *dialog->findChild<QListWidget*>();

    // Answers the question that a delete has opened. It works only because the click or key
    // returns while the question is still open. The wait ends after 5 seconds, and the early
    // return keeps a missing question from being dereferenced.
    const auto answer = [&](QMessageBox::StandardButton button) {
        QMessageBox* question = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (question = dialog->findChild<QMessageBox*>()) != nullptr; }, 5000));
        if (question == nullptr) return;
        EXPECT_THAT(question->text().toStdString(), HasSubstr("paper.pdf"));
        question->button(button)->click();
        // Removes the answered box at once; otherwise the next call could find it with findChild
        // and click its button again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    button_of(*dialog, "Delete").click();
    answer(QMessageBox::No);
    EXPECT_EQ(j.essays().size(), 2u);
    EXPECT_EQ(list.count(), 2);

    list.setFocus();
    // After No, row 0 is still the chosen one, so the key deletes the newer essay. The older one
    // moves up, and the preview must follow it.
    QTest::keyClick(&list, Qt::Key_Delete);  // the newer one, chosen first
    answer(QMessageBox::Yes);
    ASSERT_EQ(j.essays().size(), 1u);
    EXPECT_EQ(j.essay(j.essays()[0].id), "The older essay.");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(preview_of(*dialog), "The older essay.");

    button_of(*dialog, "Delete").click();
    answer(QMessageBox::Yes);
    EXPECT_TRUE(j.essays().empty());
    // The count is 1 although the journal is empty: the row is the message, not an essay. That is
    // why the three buttons must be disabled, as there is nothing for them to act on.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "No essays yet");
    for (const char* name : {"Open", "Save As…", "Delete"}) EXPECT_FALSE(button_of(*dialog, name).isEnabled()) << name;
    EXPECT_EQ(preview_of(*dialog), "");
    EXPECT_EQ(err.str(), "");
    dialog->close();
}

struct preview_case {
    const char* name;
    QString essay;
    QString preview;
};

// Makes a failing case print its name instead of the bytes of the struct.
void PrintTo(const preview_case& c, std::ostream* out) { *out << c.name; }

class EssayPreview : public ::testing::TestWithParam<preview_case> {};

TEST_P(EssayPreview, ShowsTheFirstLines) { EXPECT_EQ(essay_preview(GetParam().essay), GetParam().preview); }

const QString long_line = QString(QStringLiteral("word ")).repeated(100);  // 500 characters

// The limits are five lines and 400 characters, and " …" is added only when something is left out.
// The long line is cut after 80 words of 5 characters, 400 in all; trimming the last blank leaves
// 399 before the mark. A word without blanks is cut at 400 exactly.
INSTANTIATE_TEST_SUITE_P(table, EssayPreview,
                         ::testing::Values(preview_case{"Short", "One line.", "One line."},
                                           preview_case{"FiveLines", "1\n2\n3\n4\n5", "1\n2\n3\n4\n5"},
                                           preview_case{"SixLines", "1\n2\n3\n4\n5\n6", "1\n2\n3\n4\n5 …"},
                                           preview_case{"OneLongLineCutAtABlank", long_line,
                                                        QString(QStringLiteral("word ")).repeated(80).trimmed() + " …"},
                                           preview_case{"OneLongWord", QString(500, u'x'), QString(400, u'x') + " …"},
                                           preview_case{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run from the window with the journal as its store.
class WindowRunWithJournal : public WindowHistory {
protected:
    // The first call wires the window; each call runs once.
    void run_with(journal& store) {
        // Connecting the window twice would start two runs for one click, so this is done once.
        // The store is wired in here and ignored in later calls: a test has to pass the same
        // journal each time.
        if (!context) {
            run_options options;
            options.final_pause = std::chrono::milliseconds(0);
            options.store = &store;
            context =
                std::make_unique<run_context>(run_context{console, fixed_setup({settings, options, {}, nullptr})});
            connect_window_commands(*window, dialog.dialog(), *context);
        }
        window->choose_paper(QString::fromStdString(paper));
        QTest::mouseClick(&parts.summarize_button, Qt::LeftButton);
        // The run goes on while qWaitFor handles events, so the window can take in its results. 30
        // seconds is the limit, not the usual time.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->running(); }, 30000));
        ASSERT_TRUE(window->status_text().startsWith(QStringLiteral("Status: Done")))
            << window->status_text().toStdString();
    }

    // Stands in for the service: the request for the final essay is known by a phrase in its body,
    // and every other request gets a summary. Changing that phrase in the prompt breaks these
    // tests.
    fake_service service{[](const recorded_request& request, std::size_t) {
        const bool final = request.body.find("Take the following") != std::string::npos;
        return completion_reply(final ? "The window's essay." : "a summary");
    }};
    // Reads the address of service, so it must stay declared below it.
    service_settings settings = [this] {
        service_settings s;
        s.api_key = "sk-window-journal";
        s.base_url = service.base_url();
        return s;
    }();
    scripted_dialog dialog;
    // Declared last and so destroyed first, while the settings, the service and the console of the
    // base class still exist.
    std::unique_ptr<run_context> context;
};

TEST_F(WindowRunWithJournal, KeepsTheEssayOfARun) {
    journal store(journal_path);
    run_with(store);
    EXPECT_EQ(window->status_text(), "Status: Done!");
    ASSERT_EQ(store.essays().size(), 1u);
    EXPECT_EQ(store.essay(store.essays()[0].id), "The window's essay.");
}

TEST_F(WindowRunWithJournal, AJournalFaultIsAWarningOnStandardErrorAndTheStatusLineStaysClean) {
    std::filesystem::create_directories(folder.file("a-folder"));
    // A folder can't be opened as a database file, yet the journal object is still made. The fault
    // must not stop the run: the essay appears and the status ends as Done.
    journal store(folder.file("a-folder"));
    run_with(store);
    EXPECT_EQ(window->status_text(), "Status: Done!");
    EXPECT_EQ(parts.summary_output.toPlainText(), QStringLiteral("The window's essay."));
    const std::string warning =
        "warning: journal \"" + folder.file("a-folder") + "\": unable to open database file; going on without it";
    EXPECT_THAT(lines_of(err.str()), ::testing::Contains("VelloQuin: " + warning));
    // Each request counts 10 prompt and 5 completion tokens. The one summary and the final essay
    // make 2 requests, so 20 and 10. The warning ends the line, worded as on standard error but
    // without the program's name.
    EXPECT_EQ(window->run_report().toStdString(),
              "2 requests, 20 prompt tokens, 10 completion tokens, no answers reused; not saved; " + warning);
    auto& report = *window->findChild<QLabel*>(QStringLiteral("report_label"));
    EXPECT_EQ(report.palette().color(QPalette::WindowText), QColor(0xff, 0xc9, 0x4d)) << "the warning colour";
}

// The same paper again: its answers come from the journal, and the line
// under the bar says so as velloquin-cli does.
TEST_F(WindowRunWithJournal, AnswersReusedShowInTheLineUnderTheBar) {
    journal store(journal_path);
    run_with(store);
    // Chosen between the runs, so that the second report names a file where the first run's essay
    // was not saved.
    window->choose_output_file(QString::fromStdString(folder.file("essay.txt")));
    run_with(store);
    // The second run takes its only summary from the journal and sends just the request for the
    // final essay, so it counts 10 and 5 tokens, half of a full run.
    EXPECT_EQ(window->run_report().toStdString(),
              "1 request sent, 1 answer reused, 10 prompt tokens, 5 completion tokens; saved to " +
                  folder.file("essay.txt") + "; reused 1 of 1 summaries");
    auto& report = *window->findChild<QLabel*>(QStringLiteral("report_label"));
    EXPECT_EQ(report.palette().color(QPalette::WindowText), QColor(0xbe, 0xbe, 0xbe)) << "no warning";
}

}  // namespace
}  // namespace velloquin
