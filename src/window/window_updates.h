#pragma once
// The two redraw operations a run uses: the bar and the status line are
// changed and drawn at once, before the caller goes on. Neither handles any
// input event.

#include <QProgressBar>
#include <QString>

#include "main_window.h"

namespace velloquin {

// Sets the bar to `progress` percent (0..100, not rounded to whole percents)
// and redraws it.
void update_progress(double progress, QProgressBar& progress_bar_widget);

// Sets status_var, shows it in status_label, lays the window out again if the
// text needs it and redraws.
void set_status(main_window& window, const QString& text);

}  // namespace velloquin
