#pragma once
// The summary area while a streamed essay is written into it.

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <chrono>

namespace velloquin {

// Adds `piece` at the end of `area` through a cursor of its own: nothing else
// is laid out or drawn again, the area's own cursor and selection stay. The
// view follows the end when it showed the end before, and stays where the
// user scrolled to otherwise.
void append_essay_piece(QPlainTextEdit& area, const QString& piece);

// The finished essay: when the area already holds exactly it (streamed), the
// view stays where it is; otherwise the area's content is replaced.
void show_essay(QPlainTextEdit& area, const QString& essay);

// One run's streamed essay in `area`. A piece shows at once when none was
// shown during the last frame; pieces that come faster are gathered and shown
// together when that frame ends. So the area is laid out and drawn at most
// once a frame, however small and quick the pieces. `area` outlives it.
class streamed_essay_view final : public QObject {
public:
    // About 30 updates a second: smooth for reading, and each update lays
    // out the essay's last paragraph again.
    static constexpr std::chrono::milliseconds default_frame{33};

    explicit streamed_essay_view(QPlainTextEdit& area, std::chrono::milliseconds frame = default_frame);

    // A run starts: its first piece replaces what the area shows.
    void begin();
    void add(const QString& piece);
    // The pieces so far are void: the area is cleared for the essay to start again.
    void restart();
    // Shows the pieces gathered so far now (a run that stopped or failed).
    void flush();
    // The finished essay: after streamed pieces as show_essay; without
    // them it replaces the area's content.
    void finish(const QString& essay);

private:
    void end_frame();

    QPlainTextEdit& area_;
    QTimer frame_;
    QString gathered_;
    bool started_ = false;  // a piece of this run was added
};

}  // namespace velloquin
