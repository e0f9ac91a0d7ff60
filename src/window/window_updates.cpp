#include "window_updates.h"

#include <QLayout>
#include <algorithm>
#include <cmath>

namespace velloquin {

void update_progress(double progress, QProgressBar& progress_bar_widget) {
    const double percent = std::isfinite(progress) ? std::clamp(progress, 0.0, 100.0) : 0.0;
    progress_bar_widget.setValue(static_cast<int>(std::lround(percent * progress_steps_per_percent)));
    progress_bar_widget.repaint();
}

void set_status(main_window& window, const QString& text) {
    window.status_var = text;
    window.status_label->setText(text);
    if (QLayout* layout = window.root->layout()) layout->activate();
    window.root->repaint();
}

}  // namespace velloquin
