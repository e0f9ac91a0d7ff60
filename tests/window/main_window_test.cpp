#include "window/main_window.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QTest>
#include <algorithm>
#include <utility>

#include "window/grid_placement.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using testing::drawn_colour;
using testing::make_shown_window;
using testing::parts_of;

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
    EXPECT_FALSE(parts.summary_output.isReadOnly());
    for (QLabel* label : {&parts.file_label, &parts.output_file_label, &parts.status_label}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x00, 0xff, 0x00))
            << label->objectName().toStdString();
    }
}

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
        {"summary_output", 4, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"status_label", 5, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"progress_bar_widget", 7, 0, 1, 3, 5, 5, Qt::AlignCenter},
    };
    ASSERT_TRUE(std::is_sorted(cases.begin(), cases.end(), [](const placement_case& a, const placement_case& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    })) << "the table itself is out of grid order";
    QGridLayout& grid = grid_of(*window);
    std::vector<QString> created;
    for (QObject* child : window->children()) {
        if (child->isWidgetType()) created.push_back(child->objectName());
    }
    ASSERT_EQ(created.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const placement_case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(created[i], c.name) << "creation order";
        auto* widget = window->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        const int index = grid.indexOf(widget);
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
        EXPECT_TRUE(span.marginsRemoved(QMargins(c.pad_x, c.pad_y, c.pad_x, c.pad_y)).contains(widget->geometry()))
            << "span " << span.x() << "," << span.y() << " " << span.width() << "x" << span.height();
    }
}

QPoint resolve(const QWidget& widget, QPoint point) {
    return {point.x() >= 0 ? point.x() : widget.width() + point.x(),
            point.y() >= 0 ? point.y() : widget.height() + point.y()};
}

TEST(MainWindow, DrawsTheNamedColours) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    window->show_progress(50);
    const QColor green(0x00, 0xff, 0x00), gray(0xbe, 0xbe, 0xbe), blue(0x00, 0x00, 0xff);
    struct sample {
        QWidget* widget;
        QPoint point;
        QColor expected;
        const char* what;
    };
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
    for (const sample& s : samples) {
        EXPECT_EQ(drawn_colour(*s.widget, resolve(*s.widget, s.point)).name().toStdString(),
                  s.expected.name().toStdString())
            << s.what;
    }
    EXPECT_EQ(parts.load_button.palette().color(QPalette::ButtonText), QColor(0x00, 0xff, 0xff));
    EXPECT_EQ(parts.save_as_button.palette().color(QPalette::ButtonText), QColor(0x00, 0xff, 0xff));
    EXPECT_EQ(parts.summarize_button.palette().color(QPalette::ButtonText), QColor(0x00, 0x00, 0x00));
    EXPECT_EQ(parts.summary_output.palette().color(QPalette::Text), QColor(0xff, 0xef, 0xd5));
}

TEST(MainWindow, SummaryAreaHoldsNinetyCharactersByTenLinesAndWrapsWords) {
    const auto window = make_shown_window();
    QPlainTextEdit& area = parts_of(*window).summary_output;
    EXPECT_EQ(area.font().family(), "copperplate");
    EXPECT_FALSE(QFontInfo(area.font()).family().isEmpty());  // the substitute when copperplate is missing
    const QFontMetrics metrics(area.font());
    const QRect text_box = area.viewport()->contentsRect();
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
    EXPECT_EQ(parts.logo_label.pixmap().size(), QSize(200, 100));
    EXPECT_EQ(parts.logo_label.size(), QSize(200, 100));
    EXPECT_EQ(parts.progress_bar_widget.width(), 300);
    EXPECT_EQ(parts.progress_bar_widget.maximum() - parts.progress_bar_widget.minimum(), 10000);
}

TEST(MainWindow, TakesTheSizeItsGridNeeds) {
    const auto window = make_shown_window();
    EXPECT_EQ(window->size(), window->sizeHint());
    // Made larger by the user, the grid keeps its size in the top left corner.
    const QPlainTextEdit& area = parts_of(*window).summary_output;
    const QRect before = area.geometry();
    window->resize(window->size() + QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(area.geometry(), before);
}

// A run holds the buttons and the summary area; once it is over the widget
// that had the focus has it again, wherever the toolkit moved it meanwhile.
TEST(MainWindow, RunningHoldsTheButtonsAndTheAreaAndIdleGivesTheFocusBack) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    parts.summarize_button.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &parts.summarize_button);

    window->set_running(true);
    for (const QPushButton* button : {&parts.load_button, &parts.save_as_button, &parts.summarize_button}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    EXPECT_TRUE(parts.summary_output.isReadOnly());
    EXPECT_NE(QApplication::focusWidget(), &parts.summarize_button) << "a disabled button kept the focus";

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
    window->show_past_essay(QStringLiteral("an earlier essay"));
    window->set_running(true);
    window->begin_essay();
    window->add_to_essay(QStringLiteral("The "));
    window->add_to_essay(QStringLiteral("essay as far as it came"));
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The ")) << "the second piece is held for the next frame";
    window->set_running(false);
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The essay as far as it came"));
}

}  // namespace
}  // namespace velloquin
