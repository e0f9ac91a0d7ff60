#include "window/main_window.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>

#include "window/grid_placement.h"
#include "window/window_test_support.h"
#include "window/window_updates.h"

namespace velloquin {
namespace {

using testing::drawn_colour;
using testing::make_shown_window;

QGridLayout& grid_of(const main_window& window) { return *static_cast<QGridLayout*>(window.root->layout()); }

TEST(MainWindow, StartsIdleWithEmptyBarGreenLabelsAndEmptyText) {
    const auto window = make_shown_window();
    EXPECT_EQ(window->root->windowTitle().toStdString(),
              "V e l l o Q u i n    v0.1.1  [BETA]   |   Instantly sum up research papers");
    EXPECT_EQ(window->status_text, "Status: Idle");
    EXPECT_EQ(window->status_label->text(), "Status: Idle");
    EXPECT_EQ(window->progress_bar_widget->value(), 0);
    EXPECT_EQ(window->file_label->text(), "No file selected");
    EXPECT_EQ(window->output_file_label->text(), "No output file selected");
    EXPECT_TRUE(window->paper_path.isEmpty());
    EXPECT_TRUE(window->output_path.isEmpty());
    EXPECT_TRUE(window->summary_output->toPlainText().isEmpty());
    EXPECT_FALSE(window->summary_output->isReadOnly());
    for (QLabel* label : {window->file_label, window->output_file_label, window->status_label}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x00, 0xff, 0x00))
            << label->objectName().toStdString();
    }
}

struct placement_case {
    const char* name;
    int row, column, row_span, column_span, pad_x, pad_y;
    Qt::Alignment sticky;
};

TEST(MainWindow, WidgetsSitInTheirGridCellsInCreationOrder) {
    const auto window = make_shown_window();
    const std::vector<placement_case> cases = {
        {"progress_bar_widget", 7, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"logo_label", 0, 2, 4, 1, 10, 10, Qt::AlignTop | Qt::AlignHCenter},
        {"status_label", 5, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"load_button", 0, 0, 1, 1, 5, 5, Qt::AlignCenter},
        {"file_label", 0, 1, 1, 1, 5, 5, Qt::AlignLeft | Qt::AlignVCenter},
        {"output_file_label", 2, 1, 1, 1, 5, 5, Qt::AlignLeft | Qt::AlignVCenter},
        {"summarize_button", 3, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"summary_output", 4, 0, 1, 3, 5, 5, Qt::AlignCenter},
        {"save_as_button", 2, 0, 1, 1, 5, 5, Qt::AlignCenter},
    };
    QGridLayout& grid = grid_of(*window);
    std::vector<QString> created;
    for (QObject* child : window->root->children()) {
        if (child->isWidgetType()) created.push_back(child->objectName());
    }
    ASSERT_EQ(created.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const placement_case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(created[i], c.name) << "creation order";
        auto* widget = window->root->findChild<QWidget*>(c.name);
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
    update_progress(50, *window->progress_bar_widget);
    const QColor green(0x00, 0xff, 0x00), gray(0xbe, 0xbe, 0xbe), blue(0x00, 0x00, 0xff);
    struct sample {
        QWidget* widget;
        QPoint point;
        QColor expected;
        const char* what;
    };
    const int bar_middle = window->progress_bar_widget->height() / 2;
    const std::vector<sample> samples = {
        {window->progress_bar_widget, {0, bar_middle}, blue, "bar border"},
        {window->progress_bar_widget, {5, bar_middle}, green, "bar, filled half"},
        {window->progress_bar_widget, {-5, bar_middle}, gray, "trough, empty half"},
        {window->load_button, {4, 4}, QColor(0x36, 0x45, 0x4f), "Load PDF background"},
        {window->save_as_button, {4, 4}, QColor(0x36, 0x45, 0x4f), "Save As background"},
        {window->summarize_button, {4, 4}, QColor(0x38, 0xa6, 0x38), "Summarize background"},
        {window->summary_output, {3, 3}, QColor(0x3c, 0x3f, 0x41), "summary area background"},
        {window->status_label, {0, 0}, QColor(0x2b, 0x2b, 0x2b), "status label background"},
        {window->root.get(), {1, 1}, QColor(0x2b, 0x2b, 0x2b), "window background"},
    };
    for (const sample& s : samples) {
        EXPECT_EQ(drawn_colour(*s.widget, resolve(*s.widget, s.point)).name().toStdString(),
                  s.expected.name().toStdString())
            << s.what;
    }
    EXPECT_EQ(window->load_button->palette().color(QPalette::ButtonText), QColor(0x00, 0xff, 0xff));
    EXPECT_EQ(window->save_as_button->palette().color(QPalette::ButtonText), QColor(0x00, 0xff, 0xff));
    EXPECT_EQ(window->summarize_button->palette().color(QPalette::ButtonText), QColor(0x00, 0x00, 0x00));
    EXPECT_EQ(window->summary_output->palette().color(QPalette::Text), QColor(0xff, 0xef, 0xd5));
}

TEST(MainWindow, SummaryAreaHoldsNinetyCharactersByTenLinesAndWrapsWords) {
    const auto window = make_shown_window();
    QPlainTextEdit& area = *window->summary_output;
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
    EXPECT_EQ(window->logo_label->pixmap().size(), QSize(200, 100));
    EXPECT_EQ(window->logo_label->size(), QSize(200, 100));
    EXPECT_EQ(window->progress_bar_widget->width(), 300);
    EXPECT_EQ(window->progress_bar_widget->maximum() - window->progress_bar_widget->minimum(), 10000);
}

TEST(MainWindow, TakesTheSizeItsGridNeeds) {
    const auto window = make_shown_window();
    EXPECT_EQ(window->root->size(), window->root->sizeHint());
    // Made larger by the user, the grid keeps its size in the top left corner.
    const QRect before = window->summary_output->geometry();
    window->root->resize(window->root->size() + QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->summary_output->geometry(), before);
}

}  // namespace
}  // namespace velloquin
