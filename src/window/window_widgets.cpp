#include "window/window_widgets.h"

#include <QFontMetrics>
#include <QTextOption>

#include "window/essay_area.h"
#include "window/window_styles.h"
#include "window/window_updates.h"

namespace velloquin {

namespace {

// At least 90 average characters ("0", as wide as a digit) by 10 lines of
// the area's own font, plus its border and inner padding.
void size_summary_output(QPlainTextEdit& area) {
    area.ensurePolished();
    const QFontMetrics metrics(area.font());
    const QMargins frame = area.contentsMargins();
    const int width = summary_columns * metrics.horizontalAdvance(QLatin1Char('0'));
    const int height = summary_lines * metrics.lineSpacing();
    area.setMinimumSize(width + frame.left() + frame.right(), height + frame.top() + frame.bottom());
    area.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace

QString window_style_sheet() {
    const QString green_label = plain_label_style(colour::green);
    return worn_by(progress_bar_style(), "QProgressBar", "progress_bar_widget") +
           worn_by(green_label, "QLabel", "logo_label") + worn_by(green_label, "QLabel", "status_label") +
           worn_by(toned_label_style(), "QLabel", "status_label") +
           worn_by(plain_label_style(colour::gray), "QLabel", "report_label") +
           worn_by(toned_label_style(), "QLabel", "report_label") +
           worn_by(file_button_style(), "QPushButton", "load_button") + worn_by(green_label, "QLabel", "file_label") +
           worn_by(green_label, "QLabel", "output_file_label") +
           worn_by(summarize_button_style(), "QPushButton", "summarize_button") +
           worn_by(summary_output_style(), "QPlainTextEdit", "summary_output") +
           worn_by(file_button_style(), "QPushButton", "save_as_button");
}

QPushButton* make_button(QWidget& window, const char* name, const QString& text, const QString& spoken) {
    auto* button = new QPushButton(text, &window);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(spoken);
    button->setAutoDefault(true);  // Return presses the focused button, as Space does
    return button;
}

QLabel* make_plain_label(QWidget& window, const char* name, const QString& text, const QString& spoken) {
    auto* label = new QLabel(text, &window);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(spoken);
    return label;
}

QLabel* make_logo_label(QWidget& window, const QPixmap& logo) {
    auto* label = new QLabel(&window);
    label->setObjectName(QStringLiteral("logo_label"));
    label->setAccessibleName(QStringLiteral("VelloQuin logo"));
    label->setPixmap(logo);
    return label;
}

QPlainTextEdit* make_summary_output(QWidget& window) {
    auto* area = new essay_area(&window);
    area->setObjectName(QStringLiteral("summary_output"));
    area->setAccessibleName(QStringLiteral("Essay"));
    QFont font = area->font();  // the default size, in the copperplate family or its substitute
    font.setFamilies({QStringLiteral("copperplate")});
    area->setFont(font);
    area->document()->setDocumentMargin(0);  // the inner padding comes from the style
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setWordWrapMode(QTextOption::WordWrap);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setTabChangesFocus(true);
    size_summary_output(*area);
    return area;
}

QProgressBar* make_progress_bar(QWidget& window) {
    auto* bar = new QProgressBar(&window);
    bar->setObjectName(QStringLiteral("progress_bar_widget"));
    bar->setAccessibleName(QStringLiteral("Progress"));
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100 * progress_steps_per_percent);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(300);
    return bar;
}

}  // namespace velloquin
