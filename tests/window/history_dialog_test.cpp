// The window and the journal: Ctrl+H lists the kept essays and shows the
// chosen one in the summary area without moving anything; a run started from
// the window keeps its essay; a journal fault is a warning on standard error
// while the status line stays clean.

#include "window/history_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>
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

class WindowHistory : public ::testing::Test {
protected:
    WindowHistory() { write_pdf(paper, {numbered_words(300)}); }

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
    window_console console{out, err, {}};
};

TEST_F(WindowHistory, ChoosingAnEssayShowsItInTheSummaryAreaAndMovesNothing) {
    journal j(journal_path);
    keep_essay(j, "The older essay.");
    keep_essay(j, "The newer essay, longer.");
    parts.summary_output.setPlainText(QStringLiteral("what was there"));
    const QRect area = parts.summary_output.geometry();
    const QSize size = window->size();
    const QString status = parts.status_label.text();

    QDialog* dialog = open_history(*window, j, console);
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_THAT(list->item(0)->text().toStdString(), ::testing::EndsWith("   paper.pdf   4 words"));
    EXPECT_THAT(list->item(1)->text().toStdString(), ::testing::EndsWith("   paper.pdf   3 words"));
    EXPECT_EQ(list->item(0)->text(), history_item_text(j.essays()[0]));

    const QPointer<QDialog> watched(dialog);
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(parts.summary_output.toPlainText(), QStringLiteral("The older essay."));
    EXPECT_TRUE(watched.isNull()) << "the list closes once an essay is chosen";
    EXPECT_EQ(parts.summary_output.geometry(), area);
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(parts.status_label.text(), status);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WindowHistory, CtrlHOpensTheList) {
    journal j(journal_path);
    keep_essay(j, "An essay.");
    connect_history(*window, j, console);
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
    auto* dialog = window->findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QListWidget*>()->count(), 1);
    dialog->close();
}

TEST_F(WindowHistory, AnUnreadableJournalIsOneWarningAndNoList) {
    write_whole_file(folder.file("garbage"), std::string(4096, 'x'));
    const journal j(folder.file("garbage"));
    const QString status = parts.status_label.text();
    EXPECT_EQ(open_history(*window, j, console), nullptr);
    EXPECT_EQ(err.str(), "VelloQuin: warning: journal \"" + folder.file("garbage") + "\": file is not a database\n");
    EXPECT_EQ(parts.status_label.text(), status);
}

// A run from the window with the journal as its store.
class WindowRunWithJournal : public WindowHistory {
protected:
    void run_with(journal& store) {
        client = std::make_unique<chat_client>(settings);
        context = std::make_unique<run_context>(run_context{*client, console, {}});
        context->options.final_pause = std::chrono::milliseconds(0);
        context->options.store = &store;
        connect_window_commands(*window, dialog.dialog(), *context);
        window->choose_paper(QString::fromStdString(paper));
        QTest::mouseClick(&parts.summarize_button, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return window->status_text().startsWith(QStringLiteral("Status: Done")); }, 30000))
            << window->status_text().toStdString();
    }

    fake_service service{[](const recorded_request& request, std::size_t) {
        const bool final = request.body.find("Take the following") != std::string::npos;
        return completion_reply(final ? "The window's essay." : "a summary");
    }};
    service_settings settings = [this] {
        service_settings s;
        s.api_key = "sk-window-journal";
        s.base_url = service.base_url();
        return s;
    }();
    scripted_dialog dialog;
    std::unique_ptr<chat_client> client;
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
    journal store(folder.file("a-folder"));
    run_with(store);
    EXPECT_EQ(window->status_text(), "Status: Done!");
    EXPECT_EQ(parts.summary_output.toPlainText(), QStringLiteral("The window's essay."));
    EXPECT_THAT(lines_of(err.str()), ::testing::Contains("VelloQuin: warning: journal \"" + folder.file("a-folder") +
                                                         "\": unable to open database file; going on without it"));
}

}  // namespace
}  // namespace velloquin
