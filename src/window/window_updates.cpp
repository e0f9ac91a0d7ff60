#include "window/window_updates.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velloquin {

void update_progress(double progress, QProgressBar& progress_bar_widget) {
    const double percent = std::isfinite(progress) ? std::clamp(progress, 0.0, 100.0) : 0.0;
    progress_bar_widget.setValue(static_cast<int>(std::lround(percent * progress_steps_per_percent)));
    progress_bar_widget.update();  // also a step too small for the bar to redraw itself
}

QString wrapped_to_width(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    lines.push_back(line);
    return lines.join(QLatin1Char('\n'));
}

QString fitted_to_width(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines = wrapped_to_width(text, metrics, width).split(QLatin1Char('\n'));
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velloquin
