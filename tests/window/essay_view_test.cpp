// The summary area while a streamed essay is written into it: the text grows
// at the end, the view follows the end unless the user scrolled away, pieces
// quicker than a frame are shown together, and the finished essay leaves the
// view alone when the area already holds it.

#include "window/essay_view.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <chrono>

#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;

// Fixture for the tests below: each one gets a small, empty, visible text area of its own. The
// base class members are built before those of a derived fixture and destroyed after them, so a
// view that refers to the area never outlives it.
class EssayView : public ::testing::Test {
protected:
    EssayView() {
        area.resize(300, 120);  // a few lines: a long essay scrolls
        area.show();
    }
    QScrollBar& bar() { return *area.verticalScrollBar(); }
    // Each line goes in as a separate piece, and the numbering starts at 0 on every call. The
    // trailing newline leaves an empty last block, so the next piece starts a new line instead of
    // extending the previous one.
    void append_lines(int count) {
        for (int i = 0; i < count; ++i) append_essay_piece(area, QStringLiteral("Line %1 of the essay.\n").arg(i));
    }

    QApplication& application = test_application();  // before any widget
    QPlainTextEdit area;
};

TEST_F(EssayView, PiecesAddUpToTheTextWithoutTouchingWhatCameBefore) {
    append_essay_piece(area, QStringLiteral("The essay "));
    append_essay_piece(area, QString::fromUtf8("\xE2\x80\x94 a na\xC3\xAFve study.\n\nSecond"));
    append_essay_piece(area, QStringLiteral(" paragraph."));
    EXPECT_EQ(area.toPlainText(),
              QString::fromUtf8("The essay \xE2\x80\x94 a na\xC3\xAFve study.\n\nSecond paragraph."));
    // Two newlines separate three blocks: the first line, the empty one and "Second paragraph.".
    // The third piece had to join the block that "Second" opened; a piece put in a block of its
    // own would give four.
    EXPECT_EQ(area.document()->blockCount(), 3);
}

// Where the view is after more of the essay arrived, by where it was before.
struct view_case {
    const char* name;
    int before;        // scroll bar value before; -1: the end
    bool follows_end;  // after: at the end, else where it was
};

// googletest finds this overload by argument lookup and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const view_case& c, std::ostream* out) { *out << c.name; }

class EssayViewPosition : public EssayView, public ::testing::WithParamInterface<view_case> {};

TEST_P(EssayViewPosition, FollowsTheEndOnlyWhenItShowedTheEnd) {
    const view_case& c = GetParam();
    append_lines(40);
    // Precondition of the table: with a maximum above 10, the values 0 and 7 are certainly not the
    // end.
    ASSERT_GT(bar().maximum(), 10);
    bar().setValue(c.before < 0 ? bar().maximum() : c.before);
    // Read back from the bar because -1 stands for a maximum known only at run time.
    const int shown = bar().value();
    append_lines(20);
    append_essay_piece(area, QStringLiteral("and the last words without a line end"));
    if (c.follows_end) {
        EXPECT_EQ(bar().value(), bar().maximum()) << "the last line stays in view";
        // The end itself must have moved down; otherwise a view that never scrolled would pass as
        // well.
        EXPECT_GT(bar().value(), shown);
    } else {
        EXPECT_EQ(bar().value(), shown) << "the view stays where the user put it";
    }
}

INSTANTIATE_TEST_SUITE_P(table, EssayViewPosition,
                         ::testing::Values(view_case{"AtTheEnd", -1, true}, view_case{"AtTheTop", 0, false},
                                           view_case{"InTheMiddle", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EssayView, AViewScrolledBackToTheEndIsFollowedAgain) {
    append_lines(40);
    bar().setValue(3);
    append_lines(20);
    // Being at the end when a piece arrives is enough to be followed again; the earlier scroll to
    // 3 must leave no lasting effect.
    bar().setValue(bar().maximum());
    append_lines(20);
    EXPECT_EQ(bar().value(), bar().maximum());
}

// An empty area has nothing to scroll, so its view is at the top and at the end at once. That must
// count as the end, or a new essay would stay at its first lines.
TEST_F(EssayView, AnEmptyAreaFollowsTheEndOnceTheEssayOverflowsIt) {
    append_lines(40);
    EXPECT_GT(bar().maximum(), 0);
    EXPECT_EQ(bar().value(), bar().maximum());
}

TEST_F(EssayView, TheAreasOwnCursorAndSelectionStay) {
    append_lines(3);
    QTextCursor selection(area.document());
    selection.setPosition(5);
    selection.setPosition(9, QTextCursor::KeepAnchor);
    area.setTextCursor(selection);
    append_lines(3);
    EXPECT_EQ(area.textCursor().selectionStart(), 5);
    EXPECT_EQ(area.textCursor().selectionEnd(), 9);
}

TEST_F(EssayView, TheFinishedEssayKeepsTheViewWhenItIsAlreadyShownAndReplacesAnythingElse) {
    append_lines(40);
    bar().setValue(7);
    // The same text again must be left in place: setting it anew would send the bar from 7 back to
    // 0.
    show_essay(area, area.toPlainText());
    EXPECT_EQ(bar().value(), 7);

    show_essay(area, QStringLiteral("Another text."));
    EXPECT_EQ(area.toPlainText(), QStringLiteral("Another text."));
}

// A frame long enough that pieces added one after another in a test always
// fall into the same frame.
class StreamedEssayView : public EssayView {
protected:
    static constexpr std::chrono::milliseconds frame{200};
    bool shows(const QString& text) {
        // Runs the event loop while waiting, so that timers can fire, and returns as soon as the
        // text matches. The 3000 ms are only the limit for a failing test, 15 frames long.
        return QTest::qWaitFor([&] { return area.toPlainText() == text; }, 3000);
    }
    streamed_essay_view view{area, frame};
};

TEST_F(StreamedEssayView, TheFirstPieceShowsAtOnceInPlaceOfWhatTheAreaShowed) {
    area.setPlainText(QStringLiteral("an earlier essay"));
    view.begin();
    view.add(QStringLiteral("The "));
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The "));
}

TEST_F(StreamedEssayView, PiecesWithinAFrameAreLaidOutOnceWhenItEnds) {
    view.begin();
    view.add(QStringLiteral("The "));
    int changes = 0;
    // Connected after the first piece, so that piece's own change is not counted.
    QObject::connect(area.document(), &QTextDocument::contentsChanged, &area, [&changes] { ++changes; });
    QString all = QStringLiteral("The ");
    for (int i = 0; i < 200; ++i) {
        view.add(QStringLiteral("word%1 ").arg(i));
        all += QStringLiteral("word%1 ").arg(i);
    }
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The ")) << "gathered until the frame ends";
    ASSERT_TRUE(shows(all));
    EXPECT_EQ(changes, 1) << "the 200 pieces went in at once";
}

TEST_F(StreamedEssayView, APieceAfterAQuietFrameShowsAtOnce) {
    view.begin();
    view.add(QStringLiteral("The "));
    view.add(QStringLiteral("essay "));
    ASSERT_TRUE(shows(QStringLiteral("The essay ")));
    // 400 ms outlast the frame that began when "essay " was shown, so the next piece finds no
    // frame running and need not wait.
    QTest::qWait(static_cast<int>(frame.count()) * 2);  // a frame with nothing to show
    view.add(QStringLiteral("again."));
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The essay again."));
}

TEST_F(StreamedEssayView, ARestartClearsTheAreaAndVoidsGatheredPieces) {
    view.begin();
    view.add(QStringLiteral("The "));
    view.add(QStringLiteral("cut short"));
    view.restart();
    EXPECT_EQ(area.toPlainText(), QString());
    // Long enough for the frame that was running at the restart to end, which is when a piece
    // still held would appear.
    QTest::qWait(static_cast<int>(frame.count()) * 2);
    EXPECT_EQ(area.toPlainText(), QString()) << "the gathered piece came back";
    view.add(QStringLiteral("The "));
    view.add(QStringLiteral("essay."));
    ASSERT_TRUE(shows(QStringLiteral("The essay.")));
}

TEST_F(StreamedEssayView, FlushShowsGatheredPiecesAtOnce) {
    view.begin();
    view.add(QStringLiteral("The "));
    view.add(QStringLiteral("essay as far as it came"));
    view.flush();
    EXPECT_EQ(area.toPlainText(), QStringLiteral("The essay as far as it came"));
}

TEST_F(StreamedEssayView, TheFinishedEssayFollowsGatheredPiecesAndKeepsTheView) {
    view.begin();
    QString lines;
    for (int i = 0; i < 40; ++i) lines += QStringLiteral("Line %1 of the essay.\n").arg(i);
    view.add(lines);
    bar().setValue(7);
    view.add(QStringLiteral("The end."));  // within the frame that showed the lines
    EXPECT_EQ(area.toPlainText(), lines);
    // The final text equals the shown lines plus the held "The end.". Once the held piece is in,
    // the area already has the whole essay and the bar can stay at 7.
    view.finish(lines + QStringLiteral("The end."));
    EXPECT_EQ(area.toPlainText(), lines + QStringLiteral("The end."));
    EXPECT_EQ(bar().value(), 7);
}

TEST_F(StreamedEssayView, AnEssayWithoutPiecesReplacesTheAreaAsItAlwaysDid) {
    append_lines(40);
    const QString shown = area.toPlainText();
    bar().setValue(7);
    view.begin();
    // The area already holds this very text, yet no piece of this run put it there, so it is set
    // anew and the bar goes from 7 to 0.
    view.finish(shown);
    EXPECT_EQ(area.toPlainText(), shown);
    EXPECT_EQ(bar().value(), 0) << "shown from its start";
}

}  // namespace
}  // namespace velloquin
