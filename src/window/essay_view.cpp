/*
 * Streams an essay into the text area in frames. A piece is gathered first and shown by flush,
 * either at once or when the single-shot timer ends the running frame. begin must precede a run's
 * first piece, and finish settles the area on the final text.
 */
#include "window/essay_view.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "window/essay_area.h"

namespace velloquin {

void append_essay_piece(QPlainTextEdit& area, const QString& piece) {
    QScrollBar& bar = *area.verticalScrollBar();
    // Read before the insertion, which can raise the maximum and make a view at the end look
    // scrolled up.
    const bool follows_end = bar.value() >= bar.maximum();
    QTextCursor end(area.document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
    if (follows_end) bar.setValue(bar.maximum());
}

void show_essay(QPlainTextEdit& area, const QString& essay) {
    if (area_text(area) == essay) return;
    area.setPlainText(essay);
}

streamed_essay_view::streamed_essay_view(QPlainTextEdit& area, std::chrono::milliseconds frame) : area_(area) {
    frame_.setSingleShot(true);
    frame_.setInterval(frame);
    connect(&frame_, &QTimer::timeout, this, [this] { end_frame(); });
}

void streamed_essay_view::begin() {
    frame_.stop();
    gathered_.clear();
    started_ = false;
}

void streamed_essay_view::add(const QString& piece) {
    // Cleared only now, so the previous essay stays visible until the new one has text.
    if (!started_) {
        started_ = true;
        area_.clear();
    }
    gathered_ += piece;
    // With 33 ms frames, pieces at 0, 10 and 20 ms show as the first at 0 and the other two
    // together at 33.
    if (frame_.isActive()) return;
    flush();
    frame_.start();
}

// The next frame starts only when this one showed something: after a quiet
// frame the next piece shows at once.
void streamed_essay_view::end_frame() {
    if (gathered_.isEmpty()) return;
    flush();
    frame_.start();
}

void streamed_essay_view::restart() {
    gathered_.clear();
    area_.clear();
}

void streamed_essay_view::flush() {
    if (gathered_.isEmpty()) return;
    append_essay_piece(area_, gathered_);
    gathered_.clear();
}

void streamed_essay_view::finish(const QString& essay) {
    // The gathered tail must be in the area before the comparison, or a fully streamed essay would
    // differ and be replaced, losing the scroll position.
    flush();
    frame_.stop();
    if (started_) {
        show_essay(area_, essay);
    } else {
        area_.setPlainText(essay);
    }
}

}  // namespace velloquin
