/*
 * Sends key presses to a shown window and checks that shortcuts, Tab and the focused button's own
 * keys reach the commands that connect_window_commands attaches. The fixture supplies the window,
 * a dialog with prepared answers and captured output streams; each test attaches the commands
 * before its first key. A chosen file passes from the dialog into the window's path, where the
 * test reads it.
 */
#include "window/window_commands.h"

#include <gtest/gtest.h>

#include <QTest>
#include <sstream>

#include "window/window_test_support.h"

namespace velloquin {
namespace {

using testing::make_shown_window;
using testing::parts_of;
using testing::scripted_dialog;

// A window wired as the program wires it. Its client points at a port where
// nothing listens: the only run these tests start fails before any request.
class WindowCommands : public ::testing::Test {
protected:
    ~WindowCommands() override { window.reset(); }  // a run still going ends before its client
    // Shortcuts go to the active window, so a failed activation ends the test here rather than as
    // a puzzling timeout later.
    void SetUp() override {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    static service_settings nowhere() {
        service_settings settings;
        settings.api_key = "sk-unused";
        settings.base_url = "http://127.0.0.1:9/v1";
        return settings;
    }

    // Declared first, the window would be destroyed last, after the context; the destructor's
    // reset reverses that.
    std::unique_ptr<main_window> window = make_shown_window();
    testing::window_parts parts = parts_of(*window);
    // The answers are taken in order, so a test has to load before it saves.
    scripted_dialog dialog{{QStringLiteral("/p/paper.pdf"), QStringLiteral("/p/essay.txt")}, {}};
    std::ostringstream out, err;
    window_console console{out, err, {}};
    run_context context{console, fixed_setup({nowhere(), {}, {}, nullptr})};
};

TEST_F(WindowCommands, ShortcutsRunTheButtonsCommands) {
    connect_window_commands(*window, dialog.dialog(), context);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // A shortcut clicks its button after a short animation, so the path is polled, not read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->paper_path().isEmpty(); }, 5000));
    EXPECT_EQ(window->paper_path(), "/p/paper.pdf");
    EXPECT_FALSE(dialog.requests.at(0).save);

    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->output_path().isEmpty(); }, 5000));
    EXPECT_EQ(window->output_path(), "/p/essay.txt");
    EXPECT_TRUE(dialog.requests.at(1).save);

    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->status_text().startsWith("Status: Error: "); }, 5000));
    EXPECT_NE(err.str().find("/p/paper.pdf"), std::string::npos) << err.str();
}

TEST_F(WindowCommands, TabMovesThroughTheButtonsAndTheSummaryArea) {
    connect_window_commands(*window, dialog.dialog(), context);
    parts.load_button.setFocus();
    // Ends with the button the focus started on: the full circle, including Tab leaving the text
    // area.
    const std::vector<QWidget*> order = {&parts.save_as_button, &parts.summarize_button, &parts.summary_output,
                                         &parts.load_button};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
}

TEST_F(WindowCommands, ReturnOrSpacePressesTheFocusedButton) {
    connect_window_commands(*window, dialog.dialog(), context);
    parts.load_button.setFocus();
    QTest::keyClick(&parts.load_button, Qt::Key_Return);
    EXPECT_EQ(window->paper_path(), "/p/paper.pdf");
    parts.save_as_button.setFocus();
    QTest::keyClick(&parts.save_as_button, Qt::Key_Space);
    EXPECT_EQ(window->output_path(), "/p/essay.txt");
}

}  // namespace
}  // namespace velloquin
