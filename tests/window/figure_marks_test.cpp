// The figures check in the essay area: what each figure tells on hover, the
// wavy underline of the figures the paper does not state, and byte offsets
// of the essay turned into the area's character positions.

#include "window/figure_marks.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <string>
#include <vector>

#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;

TEST(FigureMarks, TooltipsSayNotFoundOrThePages) {
    struct tooltip_case {
        figure_status status;
        std::vector<int> pages;
        const char* tooltip;
    };
    const std::vector<tooltip_case> cases = {
        {figure_status::not_found, {}, "not found in the paper"},
        {figure_status::found, {7}, "p. 7"},
        {figure_status::found, {7, 12}, "pp. 7, 12"},
        {figure_status::found, {1, 2, 30}, "pp. 1, 2, 30"},
        {figure_status::converted, {4}, "p. 4 (converted)"},
    };
    for (const tooltip_case& c : cases) {
        checked_figure figure;
        figure.status = c.status;
        figure.pages = c.pages;
        EXPECT_EQ(figure_tooltip(figure), QString::fromUtf8(c.tooltip)) << c.tooltip;
    }
}

TEST(FigureMarks, ByteOffsetsBecomeTheAreasCharacterPositions) {
    struct position_case {
        std::string text;
        std::size_t offset;
        int position;
    };
    const std::vector<position_case> cases = {
        {"abc 12%", 4, 4},
        {"na\xC3\xAFve 12%", 7, 6},      // a two-byte letter counts once
        {"\xF0\x9F\x93\x84 12%", 5, 3},  // outside the basic plane: two UTF-16 units
        {"\xE2\x88\x92"
         "3.1 and \xE2\x80\x93",
         3, 1},                        // the minus sign
        {"bad \xFF byte 5%", 10, 10},  // a stray byte shows as one U+FFFD
        {"short", 99, 5},
    };
    for (const position_case& c : cases) EXPECT_EQ(position_of_byte(c.text, c.offset), c.position) << c.text;
}

class FigureMarksInTheArea : public ::testing::Test {
protected:
    FigureMarksInTheArea() {
        area.resize(500, 200);
        area.show();
    }
    // The viewport point in the middle of the character at `position`.
    QPoint point_at(int position) {
        QTextCursor cursor(area.document());
        cursor.setPosition(position);
        const QRect before = area.cursorRect(cursor);
        cursor.setPosition(position + 1);
        return QPoint((before.left() + area.cursorRect(cursor).left()) / 2, before.center().y());
    }

    QApplication& application = test_application();  // before any widget
    QPlainTextEdit area;
    figure_marks marks{&area};
};

TEST_F(FigureMarksInTheArea, UnderlinesOnlyWhatThePaperDoesNotStateAndTellsEachOnHover) {
    // "na\xC3\xAFve" makes byte offsets and character positions differ.
    const std::string essay = "A na\xC3\xAFve cohort of 1,204 patients; 37.2% improved (p. 7).";
    area.setPlainText(QString::fromStdString(essay));
    const std::size_t count_at = essay.find("1,204");
    const std::size_t share_at = essay.find("37.2%");
    std::vector<checked_figure> figures(2);
    figures[0] = {"1,204", count_at, count_at + 5, figure_status::found, {3, 9}};
    figures[1] = {"37.2%", share_at, share_at + 5, figure_status::not_found, {}};
    marks.show(essay, figures);

    const QList<QTextEdit::ExtraSelection> underlined = area.extraSelections();
    ASSERT_EQ(underlined.size(), 1);
    EXPECT_EQ(underlined[0].cursor.selectedText(), QStringLiteral("37.2%"));
    EXPECT_EQ(underlined[0].format.underlineStyle(), QTextCharFormat::WaveUnderline);

    const QString shown = area.toPlainText();
    EXPECT_EQ(marks.tooltip_at(point_at(shown.indexOf(QStringLiteral("1,204")) + 2)), QStringLiteral("pp. 3, 9"));
    EXPECT_EQ(marks.tooltip_at(point_at(shown.indexOf(QStringLiteral("37.2%")) + 1)),
              QStringLiteral("not found in the paper"));
    EXPECT_EQ(marks.tooltip_at(point_at(shown.indexOf(QStringLiteral("cohort")))), QString());

    // An edit before the figures moves the marks with their text.
    QTextCursor start(area.document());
    start.insertText(QStringLiteral("Edited. "));
    EXPECT_EQ(area.extraSelections()[0].cursor.selectedText(), QStringLiteral("37.2%"));
    EXPECT_EQ(marks.tooltip_at(point_at(area.toPlainText().indexOf(QStringLiteral("1,204")) + 1)),
              QStringLiteral("pp. 3, 9"));

    marks.clear();
    EXPECT_TRUE(area.extraSelections().isEmpty());
    EXPECT_EQ(marks.tooltip_at(point_at(area.toPlainText().indexOf(QStringLiteral("1,204")) + 1)), QString());
}

}  // namespace
}  // namespace velloquin
