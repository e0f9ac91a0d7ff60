#pragma once
// How the bar and the status line show what a run reports, drawn with the
// window's next paint. Neither handles any event.

#include <QFontMetrics>
#include <QProgressBar>
#include <QString>

namespace velloquin {

// The bar shows percent 0..100 in steps of 1/100, so that 33.333 shows a third.
inline constexpr int progress_steps_per_percent = 100;

// Sets the bar to `progress` percent (0..100, not rounded to whole percents).
void update_progress(double progress, QProgressBar& progress_bar_widget);

// `text` broken at spaces into lines no wider than `width` where it can be (a
// single word wider than `width` keeps a line to itself).
QString wrapped_to_width(const QString& text, const QFontMetrics& metrics, int width);

// wrapped_to_width, with each line still wider than `width` (a long path)
// shortened in its middle to fit.
QString fitted_to_width(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace velloquin
