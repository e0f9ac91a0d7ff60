/*
 * Checks the main window on its own, with no service and no real run behind it. Each test builds
 * and shows a fresh window, reaches its widgets by reference or by object name, drives it with
 * method calls, resizes and key presses, and reads back text, palettes, geometry and drawn pixels.
 * A run is imitated by set_running(true) and set_running(false), which decide what is enabled,
 * where the focus goes and when held text appears. No window is shared, so the tests do not depend
 * on their order.
 */
#include "window/main_window.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <utility>

#include "window/grid_placement.h"
#include "window/pdf_drop.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using testing::drawn_colour;
using testing::make_shown_window;
using testing::parts_of;

// The cast is not checked at run time: the window's own layout has to be a QGridLayout, not a box
// layout with a grid inside it.
QGridLayout& grid_of(const main_window& window) { return *static_cast<QGridLayout*>(window.layout()); }

TEST(MainWindow, StartsIdleWithEmptyBarGreenLabelsAndEmptyText) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    EXPECT_EQ(window->windowTitle().toStdString(),
              "V e l l o Q u i n    v0.1.1  [BETA]   |   Instantly sum up research papers");
    EXPECT_EQ(window->status_text(), "Status: Idle");
    EXPECT_EQ(parts.status_label.text(), "Status: Idle");
    EXPECT_EQ(parts.progress_bar_widget.value(), 0);
    EXPECT_EQ(parts.file_label.text(), "No file selected");
    EXPECT_EQ(parts.output_file_label.text(), "No output file selected");
    EXPECT_TRUE(window->paper_path().isEmpty());
    EXPECT_TRUE(window->output_path().isEmpty());
    EXPECT_TRUE(parts.summary_output.toPlainText().isEmpty());
    // Between runs the user may edit the essay; only a run makes the area read-only.
    EXPECT_FALSE(parts.summary_output.isReadOnly());
    for (QLabel* label : {&parts.file_label, &parts.output_file_label, &parts.status_label}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x00, 0xff, 0x00))
            << label->objectName().toStdString();
    }
}

// One widget's place in the grid. pad_x counts for both left and right, pad_y for both top and
// bottom. An empty sticky means that the widget fills its cells instead of keeping its own size
// inside them.
struct placement_case {
    const char* name;
    int row, column, row_span, column_span, pad_x, pad_y;
    Qt::Alignment sticky;
};

// The cases in grid order: row by row, each row from left to right.
TEST(MainWindow, WidgetsSitInTheirGridCellsAndAreMadeInGridOrder) {
    const auto window = make_shown_window();
    const std::vector<placement_case> cases = {
        {"load_button", 0, 0, 1, 1, 5, 5, Qt::AlignCenter},
        {"file_label", 0, 1, 1, 1, 5, 5, Qt::AlignLeft | Qt::AlignVCenter},
        {"logo_label", 0, 2, 4, 1, 10, 10, Qt::AlignTop | Qt::AlignHCenter},
        {"save_as_button", 2, 0, 1, 1, 5, 5, Qt::AlignCenter},
        {"output_file_label", 2, 1, 1, 1, 5, 5, Qt::AlignLeft | Qt::AlignVCenter},
        {"summarize_button", 3, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"summary_output", 4, 0, 1, 4, 5, 5, Qt::Alignment()},  // filling its cells; the fourth is its room to grow
        {"status_label", 5, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"progress_bar_widget", 7, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"report_label", 8, 0, 1, 3, 5, 5, Qt::AlignCenter},
    };
    // Pairs compare by row first and by column only within a row, so (2, 1) comes before (3, 0).
    // The creation order is compared with this table index by index below, so a misplaced line
    // here would look like a fault of the window.
    ASSERT_TRUE(std::is_sorted(cases.begin(), cases.end(), [](const placement_case& a, const placement_case& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    })) << "the table itself is out of grid order";
    QGridLayout& grid = grid_of(*window);
    std::vector<QString> created;
    // children() gives the children in the order they were made, which is also the order in which
    // Tab visits them by default. It holds the layout and the actions too, hence the test for
    // widgets.
    for (QObject* child : window->children()) {
        if (child->isWidgetType()) created.push_back(child->objectName());
    }
    // Equal sizes keep created[i] within bounds in the loop, and make a widget that is missing
    // from the table fail.
    ASSERT_EQ(created.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const placement_case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(created[i], c.name) << "creation order";
        auto* widget = window->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        const int index = grid.indexOf(widget);
        // indexOf gives -1 for a widget that is a child of the window but was not put into the
        // grid; the calls below need a valid index.
        ASSERT_GE(index, 0);
        int row = 0, column = 0, row_span = 0, column_span = 0;
        grid.getItemPosition(index, &row, &column, &row_span, &column_span);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row_span, c.row_span);
        EXPECT_EQ(column_span, c.column_span);
        EXPECT_EQ(grid.itemAt(index)->alignment(), c.sticky);
        EXPECT_EQ(grid_padding(grid, *widget), QMargins(c.pad_x, c.pad_y, c.pad_x, c.pad_y));
        // The padding is kept clear: the widget lies inside its cell span
        // with at least the padding on every side.
        const QRect span =
            grid.cellRect(row, column).united(grid.cellRect(row + row_span - 1, column + column_span - 1));
        // The span joins the first and the last cell, which covers those between: for
        // summarize_button these are (3, 0) and (3, 2).
        EXPECT_TRUE(span.marginsRemoved(QMargins(c.pad_x, c.pad_y, c.pad_x, c.pad_y)).contains(widget->geometry()))
            << "span " << span.x() << "," << span.y() << " " << span.width() << "x" << span.height();
    }
}

// Turns a sample point into widget coordinates. A negative value counts back from the right or
// bottom edge: x = -5 in the bar, 300 wide, becomes 295. Zero is still the left or top edge, and
// -1 is the last pixel.
QPoint resolve(const QWidget& widget, QPoint point) {
    return {point.x() >= 0 ? point.x() : widget.width() + point.x(),
            point.y() >= 0 ? point.y() : widget.height() + point.y()};
}

TEST(MainWindow, DrawsTheNamedColours) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    // Half full, the bar changes colour near x = 150, so the samples at 5 and at 295 lie well
    // inside the filled and the empty part.
    window->show_progress(50);
    const QColor green(0x00, 0xff, 0x00), gray(0xbe, 0xbe, 0xbe), blue(0x00, 0x00, 0xff);
    struct sample {
        QWidget* widget;
        QPoint point;
        QColor expected;
        const char* what;
    };
    // At mid-height the samples keep clear of the top and bottom border; the one at x = 0 is meant
    // to hit the left border.
    const int bar_middle = parts.progress_bar_widget.height() / 2;
    const std::vector<sample> samples = {
        {&parts.progress_bar_widget, {0, bar_middle}, blue, "bar border"},
        {&parts.progress_bar_widget, {5, bar_middle}, green, "bar, filled half"},
        {&parts.progress_bar_widget, {-5, bar_middle}, gray, "trough, empty half"},
        {&parts.load_button, {4, 4}, QColor(0x36, 0x45, 0x4f), "Load PDF background"},
        {&parts.save_as_button, {4, 4}, QColor(0x36, 0x45, 0x4f), "Save As background"},
        {&parts.summarize_button, {4, 4}, QColor(0x38, 0xa6, 0x38), "Summarize background"},
        {&parts.summary_output, {3, 3}, QColor(0x3c, 0x3f, 0x41), "summary area background"},
        {&parts.status_label, {0, 0}, QColor(0x2b, 0x2b, 0x2b), "status label background"},
        {window.get(), {1, 1}, QColor(0x2b, 0x2b, 0x2b), "window background"},
    };
    // Colours are compared by name so that a failure prints them as #rrggbb. What is read is what
    // was drawn, so a colour that is set but never painted would fail.
    for (const sample& s : samples) {
        EXPECT_EQ(drawn_colour(*s.widget, resolve(*s.widget, s.point)).name().toStdString(),
                  s.expected.name().toStdString())
            << s.what;
    }
    // Text colours are read from the palette because the smoothed edges of letters blend with the
    // background, and no single pixel is sure to have the pure colour.
    EXPECT_EQ(parts.load_button.palette().color(QPalette::ButtonText), QColor(0x00, 0xff, 0xff));
    EXPECT_EQ(parts.save_as_button.palette().color(QPalette::ButtonText), QColor(0x00, 0xff, 0xff));
    EXPECT_EQ(parts.summarize_button.palette().color(QPalette::ButtonText), QColor(0x00, 0x00, 0x00));
    EXPECT_EQ(parts.summary_output.palette().color(QPalette::Text), QColor(0xff, 0xef, 0xd5));
}

TEST(MainWindow, SummaryAreaHoldsNinetyCharactersByTenLinesAndWrapsWords) {
    const auto window = make_shown_window();
    QPlainTextEdit& area = parts_of(*window).summary_output;
    // font() gives the family that was asked for, whether it is installed or not; QFontInfo gives
    // the one used for drawing.
    EXPECT_EQ(area.font().family(), "copperplate");
    EXPECT_FALSE(QFontInfo(area.font()).family().isEmpty());  // the substitute when copperplate is missing
    const QFontMetrics metrics(area.font());
    const QRect text_box = area.viewport()->contentsRect();
    // Each pair of bounds allows less than one character or line too much: 90 characters fit
    // across but not 91, and 10 lines fit down but not 11. Measuring with the area's own font
    // keeps this true when a substitute is used.
    EXPECT_GE(text_box.width(), 90 * metrics.horizontalAdvance(QLatin1Char('0')));
    EXPECT_LT(text_box.width(), 91 * metrics.horizontalAdvance(QLatin1Char('0')));
    EXPECT_GE(text_box.height(), 10 * metrics.lineSpacing());
    EXPECT_LT(text_box.height(), 11 * metrics.lineSpacing());
    // The inner padding of 5 pixels sits between the border and the text.
    EXPECT_GE(area.viewport()->geometry().left(), 5);
    EXPECT_EQ(area.wordWrapMode(), QTextOption::WordWrap);
    EXPECT_EQ(area.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST(MainWindow, ShowsTheLogoAtTwoHundredByOneHundredAndBarThreeHundredLong) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    // Picture and label have the same size, so the logo is neither cut off nor surrounded by spare
    // room inside its label.
    EXPECT_EQ(parts.logo_label.pixmap().size(), QSize(200, 100));
    EXPECT_EQ(parts.logo_label.size(), QSize(200, 100));
    EXPECT_EQ(parts.progress_bar_widget.width(), 300);
    // 10000 steps over 300 pixels are about 33 for each pixel, so the bar can move smoothly and
    // not only by whole percents.
    EXPECT_EQ(parts.progress_bar_widget.maximum() - parts.progress_bar_widget.minimum(), 10000);
}

// Made larger by the user, the window gives all the room to the summary
// area: the widgets above it keep their places, the ones below it follow its
// bottom edge and keep their left edge and size. Made smaller again, it goes
// back to the size its grid needs.
TEST(MainWindow, OpensAtTheSizeItsGridNeedsAndGivesTheSummaryAreaTheRoomWhenEnlarged) {
    const auto window = make_shown_window();
    EXPECT_EQ(window->size(), window->sizeHint());
    const QSize natural = window->size();
    const testing::window_parts parts = parts_of(*window);
    const std::vector<QWidget*> above = {&parts.load_button,    &parts.file_label,        &parts.logo_label,
                                         &parts.save_as_button, &parts.output_file_label, &parts.summarize_button};
    // report_label is found by its object name, since it is not among the parts that parts_of
    // returns here.
    QWidget& report = *window->findChild<QWidget*>(QStringLiteral("report_label"));
    const std::vector<QWidget*> below = {&parts.status_label, &parts.progress_bar_widget, &report};
    const auto geometries = [](const std::vector<QWidget*>& widgets) {
        std::vector<QRect> rects;
        for (const QWidget* widget : widgets) rects.push_back(widget->geometry());
        return rects;
    };
    const std::vector<QRect> above_before = geometries(above), below_before = geometries(below);
    const QRect area_before = parts.summary_output.geometry();

    // Each size is added to the natural one, not to the one before. The steps grow both ways, only
    // down, only across, then far both ways, so a fault in one direction shows by itself.
    for (const QSize grown : {QSize(400, 300), QSize(0, 250), QSize(300, 0), QSize(1000, 700)}) {
        SCOPED_TRACE(std::to_string(grown.width()) + "x" + std::to_string(grown.height()));
        window->resize(natural + grown);
        // Lets the layout place the widgets for the new size before their geometry is read.
        QCoreApplication::processEvents();
        // Only the right and bottom edges move. With (0, 250) the area gets 250 taller and the
        // widgets below move down by 250. With (300, 0) they stay put although they are centred,
        // because the extra width goes to the fourth column, which they do not span.
        EXPECT_EQ(parts.summary_output.geometry(), area_before.adjusted(0, 0, grown.width(), grown.height()));
        EXPECT_EQ(geometries(above), above_before);
        const std::vector<QRect> below_now = geometries(below);
        for (std::size_t i = 0; i < below.size(); ++i) {
            EXPECT_EQ(below_now[i], below_before[i].translated(0, grown.height()))
                << below[i]->objectName().toStdString();
        }
    }
    window->resize(natural);
    QCoreApplication::processEvents();
    EXPECT_EQ(parts.summary_output.geometry(), area_before);
    // The larger of the two minimum sizes is what holds the window open, and it equals the size at
    // the start.
    EXPECT_EQ(window->minimumSizeHint().expandedTo(window->minimumSize()), natural) << "it cannot be made smaller";
}

// A run holds the buttons and the summary area; once it is over the widget
// that had the focus has it again, wherever the toolkit moved it meanwhile.
TEST(MainWindow, RunningHoldsTheButtonsAndTheAreaAndIdleGivesTheFocusBack) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    window->activateWindow();
    // QApplication::focusWidget() looks at the active window, so without this wait the focus
    // checks would have nothing to compare with.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    parts.summarize_button.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &parts.summarize_button);

    // Qt takes the focus away from a widget that is disabled. The window therefore has to note who
    // had it before it disables the buttons, or it would remember the wrong widget.
    window->set_running(true);
    for (const QPushButton* button : {&parts.load_button, &parts.save_as_button, &parts.summarize_button}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    EXPECT_TRUE(parts.summary_output.isReadOnly());
    EXPECT_NE(QApplication::focusWidget(), &parts.summarize_button) << "a disabled button kept the focus";

    // The buttons must be enabled again before the focus is given back, since a disabled widget
    // cannot take it.
    window->set_running(false);
    for (const QPushButton* button : {&parts.load_button, &parts.save_as_button, &parts.summarize_button}) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
    EXPECT_FALSE(parts.summary_output.isReadOnly());
    EXPECT_EQ(QApplication::focusWidget(), &parts.summarize_button);
}

// Pieces still gathered for the next frame show at once when the run stops.
TEST(MainWindow, GoingIdleShowsTheEssayAsFarAsItCame) {
    const auto window = make_shown_window();
    const QPlainTextEdit& area = parts_of(*window).summary_output;
    parts_of(*window).summary_output.setPlainText(QStringLiteral("an earlier essay"));
    window->set_running(true);
    window->begin_essay();
    EXPECT_EQ(area.toPlainText(), QString()) << "a run starts with an empty area";
    window->add_to_essay(QStringLiteral("The "));
    // The first piece shows at once, the second waits. No events are handled between these calls,
    // so no timer can bring the next frame early and the check below does not depend on speed.
    window->add_to_essay(QStringLiteral("essay as far as it came"));
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The ")) << "the second piece is held for the next frame";
    // Going idle has to write out the held piece, or a run that stops between two frames would
    // lose the end of its text.
    window->set_running(false);
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The essay as far as it came"));
}

TEST(MainWindow, EveryWidgetHasItsOwnAccessibleName) {
    const auto window = make_shown_window();
    std::vector<QString> names;
    // Only direct children count: the text area has inner widgets of its own, such as its viewport
    // and scroll bars, which the window does not name.
    for (const QWidget* widget : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->accessibleName().isEmpty());
        // Looks only at names gathered so far, before the widget's own is added, so that it is not
        // counted against itself.
        EXPECT_EQ(std::count(names.begin(), names.end(), widget->accessibleName()), 0) << "said for two widgets";
        names.push_back(widget->accessibleName());
    }
    EXPECT_EQ(names.size(), 10u);
}

// The right-click menu, in order, with the keys: the buttons' keys are only
// shown (the buttons own them), the others are the actions' own.
TEST(MainWindow, ItsMenuListsTheCommandsWithTheirKeys) {
    const auto window = make_shown_window();
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    std::vector<std::pair<QString, QString>> listed;
    for (const QAction* action : window->actions()) {
        // The part of a text after the tab is shown in the menu's key column but does nothing. If
        // such an action had Ctrl+O as its shortcut too, Qt would find the key ambiguous with the
        // button's and trigger neither.
        listed.emplace_back(action->isSeparator() ? QStringLiteral("-") : action->text(),
                            action->shortcut().toString());
    }
    const std::vector<std::pair<QString, QString>> expected = {{"Load PDF…\tCtrl+O", ""},
                                                               {"Save As…\tCtrl+S", ""},
                                                               {"Summarize\tCtrl+Return", ""},
                                                               {"-", ""},
                                                               {"History…", "Ctrl+H"},
                                                               {"Cancel", "Esc"},
                                                               {"-", ""},
                                                               {"Settings…", "Ctrl+,"}};
    EXPECT_EQ(listed, expected);

    // The summary area's own menu holds its editing commands, then these.
    QPlainTextEdit& area = parts_of(*window).summary_output;
    // The event goes to the viewport, where a right click on the text would arrive. The menu must
    // be opened without waiting for a choice, or sendEvent would not return.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), area.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(area.viewport(), &event);
    QMenu* menu = nullptr;
    // A menu is a window of its own, so it is looked for among the top-level widgets, and only the
    // visible one counts.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QMenu*>(top); shown != nullptr && shown->isVisible()) menu = shown;
    }
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> in_menu = menu->actions();
    const QList<QAction*> commands = window->actions();
    // More entries than the window has commands means that something comes before them, and it
    // keeps the subtraction in the next check inside the list.
    ASSERT_GT(in_menu.size(), commands.size());
    // The pointers are compared, so the menu must hold the window's own actions and not copies. An
    // action disabled during a run is then disabled in both menus.
    EXPECT_TRUE(std::equal(commands.begin(), commands.end(), in_menu.end() - commands.size()));
    // Searches inside the text because the toolkit's entry may also carry an access key mark and
    // its shortcut.
    EXPECT_TRUE(std::any_of(in_menu.begin(), in_menu.end(),
                            [](const QAction* action) { return action->text().contains(QStringLiteral("Copy")); }));
    // An open menu would catch keys and clicks meant for the tests that follow.
    menu->close();
}

// One key press in one state of the window. signal is a plain word, "history", "cancel" or
// "settings", that the test matches with its three spies.
struct key_case {
    const char* name;
    QKeyCombination keys;
    bool history_offered;
    bool running;
    const char* signal;  // the one that must come, nullptr: none
};

void PrintTo(const key_case& c, std::ostream* out) { *out << c.name; }

class MainWindowKeys : public ::testing::TestWithParam<key_case> {};

// History only once offered and between runs, Cancel only during a run,
// Settings always.
TEST_P(MainWindowKeys, AskForTheirCommandWhenItCanBeDone) {
    const key_case& c = GetParam();
    const auto window = make_shown_window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    if (c.history_offered) window->offer_history();
    window->set_running(c.running);
    // The spies are made after the state is set, so they count only what the key press brings.
    QSignalSpy history(window.get(), &main_window::history_requested);
    QSignalSpy cancel(window.get(), &main_window::cancel_requested);
    QSignalSpy settings(window.get(), &main_window::settings_requested);
    // The key goes to the text area, where the user is most likely to be typing: the editor must
    // not swallow the commands' keys.
    parts_of(*window).summary_output.setFocus();
    QTest::keyClick(QApplication::focusWidget(), c.keys.key(), c.keys.keyboardModifiers());
    // A std::string must not be made from nullptr. The empty string matches none of the three
    // words, so each spy then has to stay at 0; in the other cases the two unnamed ones must.
    const std::string expected = c.signal ? c.signal : "";
    EXPECT_EQ(history.count(), expected == "history" ? 1 : 0);
    EXPECT_EQ(cancel.count(), expected == "cancel" ? 1 : 0);
    EXPECT_EQ(settings.count(), expected == "settings" ? 1 : 0);
}

// CtrlHDuringARun has the history offered and is still silent, so a running window outweighs the
// offer. Escape is tried in both states with nothing else changed.
INSTANTIATE_TEST_SUITE_P(
    table, MainWindowKeys,
    ::testing::Values(key_case{"CtrlHOffered", Qt::CTRL | Qt::Key_H, true, false, "history"},
                      key_case{"CtrlHNotOffered", Qt::CTRL | Qt::Key_H, false, false, nullptr},
                      key_case{"CtrlHDuringARun", Qt::CTRL | Qt::Key_H, true, true, nullptr},
                      key_case{"EscapeDuringARun", QKeyCombination(Qt::Key_Escape), false, true, "cancel"},
                      key_case{"EscapeBetweenRuns", QKeyCombination(Qt::Key_Escape), false, false, nullptr},
                      key_case{"CtrlComma", Qt::CTRL | Qt::Key_Comma, false, false, "settings"},
                      key_case{"CtrlCommaDuringARun", Qt::CTRL | Qt::Key_Comma, true, true, "settings"}),
    [](const auto& info) { return std::string(info.param.name); });

const QColor status_green(0x00, 0xff, 0x00);
const QColor error_red(0xff, 0x80, 0x80);

// Each status in turn, and the colour it shows in; a new paper after it.
struct status_case {
    // The text is UTF-8 and becomes a QString through fromUtf8.
    const char* status;
    QColor colour;
    const char* after_new_paper;  // the status once a paper is chosen
};

// The cases go through one window in turn, so each also shows that the colour of the case before
// does not stay. Only statuses in the error colour return to Idle with a new paper; a result, a
// cancelled run or a retry notice stays, even one that mentions HTTP 503.
TEST(MainWindow, ErrorsShowInTheirOwnColourAndANewPaperClearsThem) {
    const auto window = make_shown_window();
    const QLabel& label = parts_of(*window).status_label;
    const std::vector<status_case> cases = {
        {"Status: Error: api_key is empty", error_red, "Status: Idle"},
        {"Status: Done!", status_green, "Status: Done!"},
        {status_several_dropped, error_red, "Status: Idle"},
        {"Status: Cancelled", status_green, "Status: Cancelled"},
        {"Status: Error: \"/p/essay.txt\": Permission denied", error_red, "Status: Idle"},
        {"Status: Summarizing... (HTTP 503, retrying in 4 s)", status_green,
         "Status: Summarizing... (HTTP 503, retrying in 4 s)"},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.status);
        window->show_status(QString::fromUtf8(c.status));
        EXPECT_EQ(label.palette().color(QPalette::WindowText), c.colour);
        // Read from the window at the label's corner, to show that an error changes the text
        // colour only and not what lies behind it.
        EXPECT_EQ(drawn_colour(*window, label.geometry().topLeft()), QColor(0x2b, 0x2b, 0x2b)) << "background";
        window->choose_paper(QStringLiteral("/p/paper.pdf"));
        EXPECT_EQ(window->status_text(), c.after_new_paper);
        EXPECT_EQ(label.text(), c.after_new_paper);
        // None of the expected texts after a new paper starts with "Status: Error", so green is
        // due in all six cases.
        EXPECT_EQ(label.palette().color(QPalette::WindowText),
                  window->status_text().startsWith("Status: Error") ? error_red : status_green);
    }
}

struct kept_case {
    const char* name;
    const char* chosen_paper;  // nullptr: none
    const char* paper_name;    // of the kept essay
    const char* label;
    QColor colour;
    // Empty when the paper chosen before is not the essay's own, so that the next run needs a new
    // choice.
    const char* paper_path;  // chosen afterwards
};

void PrintTo(const kept_case& c, std::ostream* out) { *out << c.name; }

class MainWindowKeptEssay : public ::testing::TestWithParam<kept_case> {};

// The label names the essay's paper; the chosen paper stays only when it is
// that paper, so "Summarize" never runs on a paper the window does not name.
TEST_P(MainWindowKeptEssay, NamesItsPaperAndSaysWhereItCameFrom) {
    const kept_case& c = GetParam();
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    if (c.chosen_paper) window->choose_paper(QString::fromUtf8(c.chosen_paper));
    // A report is shown first, so that finding it empty at the end proves it was cleared.
    window->show_run_report(QStringLiteral("2 requests; not saved"), false);

    window->show_kept_essay(
        {QStringLiteral("The kept essay."), QString::fromUtf8(c.paper_name), QStringLiteral("2026-12-14 17:02")});

    EXPECT_EQ(parts.summary_output.toPlainText(), "The kept essay.");
    EXPECT_EQ(parts.file_label.text(), c.label);
    EXPECT_EQ(parts.file_label.palette().color(QPalette::WindowText), c.colour);
    EXPECT_EQ(window->paper_path(), c.paper_path);
    EXPECT_EQ(window->status_text(), "Status: From history, 2026-12-14 17:02");
    EXPECT_EQ(window->run_report(), "") << "the last run's line belongs to another essay";
}

const QColor aqua(0x00, 0xff, 0xff), gray(0xbe, 0xbe, 0xbe);

// Papers are matched by file name: "/p/old.pdf" fits "old.pdf" and stays chosen, in aqua, while
// "/p/new.pdf" is dropped. Gray marks a name without a chosen file behind it. A line feed in a
// name is shown as a backslash and an n, so the label keeps to one line.
INSTANTIATE_TEST_SUITE_P(
    table, MainWindowKeptEssay,
    ::testing::Values(kept_case{"NothingChosen", nullptr, "old.pdf", "old.pdf", gray, ""},
                      kept_case{"AnotherPaperChosen", "/p/new.pdf", "old.pdf", "old.pdf", gray, ""},
                      kept_case{"ItsPaperChosen", "/p/old.pdf", "old.pdf", "old.pdf", aqua, "/p/old.pdf"},
                      kept_case{"ANameWithALineFeed", nullptr, "odd\nname.pdf", "odd\\nname.pdf", gray, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What the area holds, as it is saved: no-break spaces (French punctuation)
// stay, a line break typed with Shift+Return is a line feed.
TEST(MainWindow, TheEssayTextIsTheAreasCharacterForCharacter) {
    const auto window = make_shown_window();
    QPlainTextEdit& area = parts_of(*window).summary_output;
    // The text has two kinds of no-break space, U+00A0 and U+202F. Qt's toPlainText() turns U+00A0
    // into an ordinary blank, so essay_text() cannot simply return that.
    const QString essay = QStringLiteral("Un essai\u00a0: court.\n\nFin\u202f!");
    window->show_kept_essay({essay, QStringLiteral("p.pdf"), QStringLiteral("2026-12-14 17:02")});
    EXPECT_EQ(window->essay_text(), essay);
    EXPECT_TRUE(window->shows_essay());
    // The cursor is at the start after the text is set; without this the typed words would land in
    // front of the essay.
    area.moveCursor(QTextCursor::End);
    // Shift+Return puts the line separator U+2028 into the document, not a new paragraph. It has
    // to come out as "\n", or a saved file would hold a character that many programs do not show
    // as a line break.
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&area, QStringLiteral("Added."));
    EXPECT_EQ(window->essay_text(), essay + QStringLiteral("\nAdded."));
    // Blanks, tabs and line feeds alone do not count as an essay, although the text is not empty.
    area.setPlainText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(window->shows_essay());
}

// The line under the bar never makes the window wider: a long path is
// shortened in its middle (the whole line is its tooltip); a warning shows
// in its colour.
TEST(MainWindow, TheRunReportFitsTheWindowAndShowsAWarningInItsColour) {
    const auto window = make_shown_window();
    const QSize natural = window->size();
    auto& label = *window->findChild<QLabel*>(QStringLiteral("report_label"));
    // The path has 321 characters, 11 before the run of x and 10 after it, far more than the
    // window can show on one line.
    const QString path = QStringLiteral("/home/user/") + QString(300, u'x') + QStringLiteral("/essay.txt");
    const QString line = QStringLiteral("2 requests; saved to ") + path;
    window->show_run_report(line, false);
    // Gives the layout its chance to widen the window for the long line, so that an unchanged size
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), natural);
    EXPECT_EQ(window->run_report(), line);
    EXPECT_EQ(label.toolTip(), line);
    // Cutting in the middle keeps the end, where the file name is. run_report() and the tooltip
    // still give the line whole, so only the label's own text is shortened.
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("essay.txt"))) << label.text().toStdString();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), gray);
    // The second argument picks the colour, and this call follows a plain one on the same window,
    // so the label must change from gray.
    window->show_run_report(QStringLiteral("warning: journal \"/j\": disk I/O error; going on without it"), true);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xff, 0xc9, 0x4d));
}

}  // namespace
}  // namespace velloquin
