/*
 * Checks that progress and status updates change the widgets at once, show up with the next paint
 * and leave queued input alone, and that long status texts wrap. Each test with a window makes its
 * own, calls show_progress or show_status, and reads the widgets before running the event loop by
 * hand. What was painted is examined only after processEvents, because the order of these steps is
 * what separates an immediate change from a drawn one. The last test calls the wrapping function
 * directly, without a window.
 */
#include "window/window_updates.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>

#include "window/main_window.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using testing::make_shown_window;
using testing::paint_recorder;
using testing::parts_of;
using testing::test_application;

// The share of the bar's inside drawn in green, along its middle row.
double green_share(QProgressBar& bar) {
    const QImage image = bar.grab().toImage();
    const int y = image.height() / 2;
    int green = 0, inside = 0;
    // An image 302 pixels wide gives x from 1 to 300, so 100 green pixels make a share of one
    // third. The bar must be wider than 2 pixels, or the division has no inside to divide by.
    for (int x = 1; x < image.width() - 1; ++x) {  // inside the 1-pixel border
        ++inside;
        // The match is exact: a pixel blended with another colour does not count as green.
        if (image.pixelColor(x, y) == QColor(0x00, 0xff, 0x00)) ++green;
    }
    return static_cast<double>(green) / inside;
}

struct progress_case {
    double progress;
    int value;           // the bar's value, in hundredths of a percent
    double drawn_share;  // of the bar's inside
};

TEST(ShowProgress, ShowsTheFractionUnroundedAndDrawsItWithTheNextPaint) {
    const auto window = make_shown_window();
    QProgressBar& bar = parts_of(*window).progress_bar_widget;
    // The value is the percentage times 100, to the nearest whole number: 200.0 / 3 is 66.666...,
    // which gives 6667, not 6666. Inputs outside 0 to 100 are expected to be clamped, so 150 gives
    // 10000 and -2 gives 0.
    const std::vector<progress_case> cases = {
        {100.0 / 3, 3333, 1.0 / 3}, {200.0 / 3, 6667, 2.0 / 3}, {100, 10000, 1.0}, {0, 0, 0.0},
        {0.5, 50, 0.005},           {150, 10000, 1.0},          {-2, 0, 0.0},
    };
    // All cases share one bar, and neighbouring cases have different values. Keep it so when
    // adding one: a bar set to the value it already has may not repaint, and the paint check would
    // fail.
    for (const progress_case& c : cases) {
        SCOPED_TRACE(c.progress);
        // A new recorder for each case, so paints from earlier cases are not counted.
        const paint_recorder painted(bar, [&bar] { return QString::number(bar.value()); });
        window->show_progress(c.progress);
        EXPECT_EQ(bar.value(), c.value);
        QCoreApplication::processEvents();
        // Must be an ASSERT, since back() on an empty list below would be undefined.
        ASSERT_GE(painted.paints(), 1) << "not redrawn";
        EXPECT_EQ(painted.values().back(), QString::number(c.value));
        // The tolerance is one and a half pixels as a share of the width: 0.005 for a bar 300
        // pixels wide.
        EXPECT_NEAR(green_share(bar), c.drawn_share, 1.5 / bar.width());
    }
}

TEST(ShowProgress, HandlesNoPendingClick) {
    const auto window = make_shown_window();
    testing::scripted_dialog dialog{{QStringLiteral("/papers/a.pdf")}, {}};
    QObject::connect(window.get(), &main_window::load_requested, window.get(),
                     [&] { window->ask_for_paper(dialog.dialog()); });
    QPushButton& load_button = parts_of(*window).load_button;
    const QPoint centre = load_button.rect().center();
    const QPointF global = load_button.mapToGlobal(QPointF(centre));
    // Posted, not sent, so the press waits in the queue while the updates run. The queue takes
    // ownership of the event, which is why it is allocated with new.
    QCoreApplication::postEvent(&load_button, new QMouseEvent(QEvent::MouseButtonPress, QPointF(centre), global,
                                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&load_button, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(centre), global,
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    // Both updates run with the click still queued; if either ran the event loop, the dialog would
    // be asked for a paper here.
    window->show_progress(100.0 / 3);
    window->show_status(QStringLiteral("Status: Summarizing..."));
    EXPECT_TRUE(dialog.requests.empty()) << "a click was handled during the update";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.requests.size(), 1u) << "the posted click never arrived: the check above proves nothing";
}

TEST(ShowStatus, ShowsTheTextAndDrawsItWithTheNextPaint) {
    const auto window = make_shown_window();
    QLabel& label = parts_of(*window).status_label;
    // Declared after the window, so it is destroyed first and can still remove its filter from the
    // label.
    const paint_recorder painted(label, [&] { return label.text(); });
    const QString longer = QStringLiteral("Status: Finalizing.  This may take just a moment...");
    window->show_status(longer);
    EXPECT_EQ(window->status_text(), longer);
    // Laid out for the longer text at once.
    EXPECT_GE(label.width(), label.sizeHint().width());
    QCoreApplication::processEvents();
    ASSERT_FALSE(painted.values().empty());
    EXPECT_EQ(painted.values().back(), longer);
}

TEST(ShowStatus, WrapsAVeryLongTextInsteadOfWideningTheWindow) {
    const auto window = make_shown_window();
    const testing::window_parts parts = parts_of(*window);
    // Taken before the update, as the width the long text must not change.
    const int width = window->width();
    // A space follows every nine x's, so the 300 become 33 groups of nine and a last group of
    // three, giving the wrapping places to break.
    const QString text = QStringLiteral("Status: Error: chunk 1 of 3: HTTP 400: ") +
                         QString(300, QLatin1Char('x')).replace(QRegularExpression("(x{9})"), "\\1 ") +
                         QStringLiteral(" check api_key in section [openai] of config.ini");
    window->show_status(text);
    EXPECT_EQ(window->status_text(), text);
    // Wrapping turns spaces into newlines, so turning them back must give the original text;
    // status_text() has no such breaks.
    EXPECT_EQ(parts.status_label.text().replace('\n', ' '), text) << "every word is shown";
    EXPECT_EQ(window->width(), width);
    EXPECT_LE(parts.status_label.width(), parts.summary_output.width());
    EXPECT_GT(parts.status_label.height(), 2 * parts.status_label.fontMetrics().height());
    // The label is a direct child of the window, so its geometry is in the same coordinates as the
    // window's rect.
    EXPECT_TRUE(window->rect().contains(parts.status_label.geometry())) << "part of the text is cut off";
    EXPECT_TRUE(window->rect().contains(parts.progress_bar_widget.geometry()));
}

TEST(ShowStatus, ShortTextsStayOnOneLine) {
    const auto window = make_shown_window();
    const QLabel& label = parts_of(*window).status_label;
    for (const char* text : {"Status: Summarizing...", "Status: Finalizing.  This may take just a moment...",
                             "Status: Summarizing... (rate limited, retrying in 20 s)"}) {
        window->show_status(QString::fromUtf8(text));
        // An unchanged text proves that no newline was put in.
        EXPECT_EQ(label.text(), text);
        EXPECT_EQ(label.height(), label.sizeHint().height()) << text;
    }
}

TEST(WrappedToWidth, BreaksAtSpacesWithinTheWidth) {
    // Font metrics need a running application, and this test makes no window that would create
    // one.
    test_application();
    const QFontMetrics metrics(QApplication::font());
    // Measured from a sample, so the limit follows whatever font is in use. The first case fits it
    // exactly and must stay on one line.
    const int width = metrics.horizontalAdvance(QStringLiteral("aaaa bbbb"));
    struct wrap_case {
        const char* text;
        const char* expected;
    };
    // The space at a break is replaced by the newline, and a single word wider than the limit
    // stays whole on its own line, as in the last case.
    const std::vector<wrap_case> cases = {
        {"aaaa bbbb", "aaaa bbbb"},
        {"aaaa bbbb cccc", "aaaa bbbb\ncccc"},
        {"aaaa bbbb cccc dddd e", "aaaa bbbb\ncccc dddd\ne"},
        {"aaaaaaaaaaaaaaaaaaaa bb", "aaaaaaaaaaaaaaaaaaaa\nbb"},
    };
    for (const wrap_case& c : cases) {
        EXPECT_EQ(wrapped_to_width(QString::fromUtf8(c.text), metrics, width), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace velloquin
