/*
 * Checks how a paper and an output file are chosen in the main window, through file dialogs and by
 * dropping files on it. Most dialog tests pass the window a scripted dialog that answers from a
 * list and records what it was asked; two drive the toolkit's real save dialog from a timer. The
 * drop tests build the drag and drop events themselves and send them straight to the widgets. The
 * results are read from the window's stored paths, its labels and its status text.
 */
#include "window/file_selection.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "support/test_paths.h"
#include "window/pdf_drop.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using testing::make_shown_window;
using testing::parts_of;
using testing::scripted_dialog;

const QColor aqua(0x00, 0xff, 0xff);
const QColor green(0x00, 0xff, 0x00);

// One row per command. The member pointers let a single test body run the paper and the output
// file through the same steps.
struct selection_case {
    const char* name;
    bool (main_window::*command)(const file_dialog&);  // true when a file was chosen
    const QString& (main_window::*path)() const;
    const char* label;  // the label that shows the choice
    const char* placeholder;
};

class FileSelection : public ::testing::TestWithParam<selection_case> {};

TEST_P(FileSelection, ChoosingShowsTheNameInAquaAndCancellingKeepsTheEarlierChoice) {
    const selection_case& c = GetParam();
    const auto window = make_shown_window();
    auto* shown = window->findChild<QLabel*>(c.label);
    ASSERT_NE(shown, nullptr);
    const QLabel& label = *shown;
    // The inner parentheses are required: a call binds tighter than `.*`, so without them the
    // member pointer itself would be called.
    const auto ask = [&](const file_dialog& dialog) { return ((*window).*c.command)(dialog); };
    const auto chosen = [&] { return ((*window).*c.path)(); };
    // Answers are handed out in order, one per request, and an empty name means the user
    // cancelled. The sequence is cancel, first file, second file, cancel, so cancelling is seen
    // both before and after a choice.
    scripted_dialog dialog{{QString(), QStringLiteral("/home/u/papers/first one.pdf"),
                            QStringLiteral("/home/u/out/second.txt"), QString()},
                           {}};

    EXPECT_FALSE(ask(dialog.dialog()));  // cancelled before anything was chosen
    EXPECT_TRUE(chosen().isEmpty());
    EXPECT_EQ(label.text(), c.placeholder);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), green);

    EXPECT_TRUE(ask(dialog.dialog()));
    EXPECT_EQ(chosen(), "/home/u/papers/first one.pdf");
    EXPECT_EQ(label.text(), "first one.pdf");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), aqua);

    ask(dialog.dialog());  // a later choice replaces the earlier one
    EXPECT_EQ(chosen(), "/home/u/out/second.txt");
    EXPECT_EQ(label.text(), "second.txt");

    EXPECT_FALSE(ask(dialog.dialog()));  // cancelled: nothing changes
    EXPECT_EQ(chosen(), "/home/u/out/second.txt");
    EXPECT_EQ(label.text(), "second.txt");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), aqua);

    // Choosing files leaves the rest of the window alone.
    EXPECT_EQ(window->status_text(), "Status: Idle");
    EXPECT_EQ(parts_of(*window).progress_bar_widget.value(), 0);
    // Four commands, four requests: no command asked twice or skipped its dialog.
    EXPECT_EQ(dialog.requests.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Commands, FileSelection,
                         ::testing::Values(selection_case{"ask_for_paper", &main_window::ask_for_paper,
                                                          &main_window::paper_path, "file_label", "No file selected"},
                                           selection_case{"ask_for_output_file", &main_window::ask_for_output_file,
                                                          &main_window::output_path, "output_file_label",
                                                          "No output file selected"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileSelection, AsksForTheRightFileTypes) {
    const auto window = make_shown_window();
    // No answers are scripted, since only the recorded requests matter here: index 0 is the paper,
    // index 1 the output file.
    scripted_dialog dialog;
    window->ask_for_paper(dialog.dialog());
    window->ask_for_output_file(dialog.dialog());
    ASSERT_EQ(dialog.requests.size(), 2u);
    EXPECT_FALSE(dialog.requests[0].save);
    EXPECT_EQ(dialog.requests[0].name_filters, QStringList({"PDF Files (*.pdf)", "All Files (*.*)"}));
    EXPECT_TRUE(dialog.requests[0].default_suffix.isEmpty());
    EXPECT_TRUE(dialog.requests[1].save);
    EXPECT_EQ(dialog.requests[1].name_filters,
              QStringList({"Text Files (*.txt)", "Markdown files (*.md)", "All Files (*.*)"}));
    EXPECT_EQ(dialog.requests[1].default_suffix, "txt");
}

// The toolkit's save dialog itself, answered by typing a name without an
// extension: it comes back with ".txt", and nothing is written.
TEST(FileSelection, SaveDialogAddsTxtToATypedName) {
    const auto window = make_shown_window();
    const testing::scratch_folder folder("save-dialog");
    QStringList filters_shown;
    // Queued before the dialog opens, because the call that opens it blocks until it closes. The
    // timer fires inside the dialog's own event loop, when it is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        filters_shown = shown->nameFilters();
        // A typed name is taken relative to the dialog's directory, so this keeps the result
        // inside the scratch folder.
        shown->setDirectory(QString::fromStdString(folder.path().string()));
        shown->selectFile(QStringLiteral("my essay"));
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the cast still reaches the file dialog's own version, which completes the
        // name.
        static_cast<QDialog*>(shown)->accept();  // as the dialog's own Save button does
    });
    window->ask_for_output_file(platform_file_dialog());
    const QString expected = QString::fromStdString(folder.file("my essay.txt"));
    EXPECT_EQ(window->output_path(), expected);
    EXPECT_EQ(parts_of(*window).output_file_label.text(), "my essay.txt");
    EXPECT_EQ(filters_shown, QStringList({"Text Files (*.txt)", "Markdown files (*.md)", "All Files (*.*)"}));
    EXPECT_FALSE(std::filesystem::exists(folder.file("my essay.txt")));
}

// Choosing "Markdown files (*.md)" in the toolkit's save dialog and typing a
// name without an extension gives a .md file.
TEST(FileSelection, SaveDialogAddsMdWhileTheMarkdownFilterIsChosen) {
    const auto window = make_shown_window();
    const testing::scratch_folder folder("save-dialog-md");
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        // The object name of the filter box in Qt's own dialog widget; a native system dialog has
        // no such child.
        auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setFocus();
        // A key press makes the combo box emit its activated signal, as a user's pick does;
        // setting the index from code would not. One step down leads from the text filter to the
        // Markdown filter.
        QTest::keyClick(types, Qt::Key_Down);  // as the user picks the next filter
        EXPECT_EQ(shown->selectedNameFilter(), "Markdown files (*.md)");
        shown->setDirectory(QString::fromStdString(folder.path().string()));
        shown->selectFile(QStringLiteral("my essay"));
        static_cast<QDialog*>(shown)->accept();
    });
    window->ask_for_output_file(platform_file_dialog());
    EXPECT_EQ(window->output_path(), QString::fromStdString(folder.file("my essay.md")));
}

// A filter decides the suffix only when it holds exactly one pattern with a concrete extension.
// Wildcards such as "*.*" and "*", two patterns, or no pattern at all give the fallback.
TEST(FileSelection, SuffixFollowsAFilterOfOneExtension) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Markdown files (*.md)", "md"},        {"Text Files (*.txt)", "txt"}, {"All Files (*.*)", "fallback"},
        {"Documents (*.md *.txt)", "fallback"}, {"Anything (*)", "fallback"},  {"No pattern", "fallback"},
    };
    for (const auto& [filter, suffix] : cases) {
        EXPECT_EQ(suffix_for_filter(filter, QStringLiteral("fallback")), suffix) << filter.toStdString();
    }
}

// The caller owns the returned object; the tests here put it in a unique_ptr.
QMimeData* urls(const QStringList& addresses) {
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& address : addresses) list.push_back(QUrl(address));
    data->setUrls(list);
    return data;
}

// The extension is matched without regard to case and the path keeps its spelling. Files that are
// not PDFs are skipped, so the third case passes over notes.txt and stops at b.pdf before c.pdf. A
// web address gives an empty path even though it ends in .pdf.
TEST(PdfDrop, TakesTheFirstLocalPdf) {
    struct drop_case {
        QStringList dropped;
        const char* expected;
    };
    const std::vector<drop_case> cases = {
        {{"file:///home/u/paper.pdf"}, "/home/u/paper.pdf"},
        {{"file:///home/u/PAPER.PDF"}, "/home/u/PAPER.PDF"},
        {{"file:///home/u/notes.txt", "file:///home/u/b.pdf", "file:///home/u/c.pdf"}, "/home/u/b.pdf"},
        {{"file:///home/u/notes.txt"}, ""},
        {{"https://example.org/paper.pdf"}, ""},
        {{}, ""},
    };
    for (const drop_case& c : cases) {
        const std::unique_ptr<QMimeData> data(urls(c.dropped));
        EXPECT_EQ(dropped_pdf_path(*data), c.expected) << c.dropped.join(' ').toStdString();
    }
}

TEST(PdfDrop, DroppingAPdfOnTheWindowOrTheSummaryAreaChoosesIt) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    // The text area receives its drag events at the viewport, which would otherwise insert the
    // dropped address as text. Each target gets a different path, so the second check cannot pass
    // on the first one's result.
    const std::vector<std::pair<QWidget*, QString>> targets = {
        {window.get(), QStringLiteral("/home/u/on window.pdf")},
        {parts.summary_output.viewport(), QStringLiteral("/home/u/on text.pdf")},
    };
    for (const auto& [target, path] : targets) {
        const std::unique_ptr<QMimeData> data(urls({QUrl::fromLocalFile(path).toString()}));
        // sendEvent delivers the events directly, without the platform's drag handling, which
        // would offer a drop only after an accepted enter. Hence the test checks the acceptance
        // itself.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(window->paper_path(), path);
        EXPECT_EQ(parts.file_label.text(), QFileInfo(path).fileName());
    }
    EXPECT_TRUE(parts.summary_output.toPlainText().isEmpty()) << "the path was dropped into the text instead";

    const std::unique_ptr<QMimeData> text(urls({QStringLiteral("file:///home/u/notes.txt")}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted()) << "the window offered to take a file that is not a PDF";
}

TEST(PdfDrop, DroppingSeveralPdfsChangesNothingButTheStatus) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    // An earlier choice makes "unchanged" distinguishable from "cleared".
    window->choose_paper(QStringLiteral("/home/u/chosen.pdf"));
    const std::unique_ptr<QMimeData> data(
        urls({QStringLiteral("file:///home/u/one.pdf"), QStringLiteral("file:///home/u/notes.txt"),
              QStringLiteral("file:///home/u/two.PDF")}));
    // The cast gives both elements the same type, which the braced list needs to be deduced.
    for (QWidget* target : {static_cast<QWidget*>(window.get()), parts.summary_output.viewport()}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The drop is accepted although it is refused as a choice: the window handles it and
        // answers with the status text. Two of the three files count as PDFs, since "two.PDF"
        // matches too.
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(window->status_text(), "Status: Error: drop one paper at a time (velloquin-cli takes several)");
        // The label may break the status over several lines, so its newlines are turned back into
        // spaces before comparing.
        EXPECT_EQ(parts.status_label.text().replace(QChar('\n'), QChar(' ')), window->status_text());
        EXPECT_EQ(window->paper_path(), "/home/u/chosen.pdf");
        EXPECT_EQ(parts.file_label.text(), "chosen.pdf");
        EXPECT_TRUE(window->output_path().isEmpty());
        EXPECT_TRUE(parts.summary_output.toPlainText().isEmpty()) << "the paths were dropped into the text";
    }
}

}  // namespace
}  // namespace velloquin
