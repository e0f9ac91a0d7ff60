#pragma once
// The two updates a run makes: the bar and the status line, drawn with the
// window's next paint. Neither handles any event.

#include <QFontMetrics>
#include <QProgressBar>
#include <QString>

#include "window/main_window.h"

namespace velloquin {

// Sets the bar to `progress` percent (0..100, not rounded to whole percents).
void update_progress(double progress, QProgressBar& progress_bar_widget);

// Sets status_text, shows it in status_label (on more lines when it is wider
// than the summary area) and lays the window out again if the text needs it.
void set_status(main_window& window, const QString& text);

// `text` broken at spaces into lines no wider than `width` where it can be (a
// single word wider than `width` keeps a line to itself).
QString wrapped_to_width(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace velloquin
