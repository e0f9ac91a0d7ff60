#include "window/main_window.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPalette>
#include <QTextOption>

#include "base/version.h"
#include "window/grid_placement.h"
#include "window/window_styles.h"

namespace velloquin {

namespace {

// Every named style of the window, each worn by its widget.
QString window_style_sheet() {
    const QString green_label = plain_label_style(colour::green);
    return worn_by(progress_bar_style(), "QProgressBar", "progress_bar_widget") +
           worn_by(green_label, "QLabel", "logo_label") + worn_by(green_label, "QLabel", "status_label") +
           worn_by(file_button_style(), "QPushButton", "load_button") + worn_by(green_label, "QLabel", "file_label") +
           worn_by(green_label, "QLabel", "output_file_label") +
           worn_by(summarize_button_style(), "QPushButton", "summarize_button") +
           worn_by(summary_output_style(), "QPlainTextEdit", "summary_output") +
           worn_by(file_button_style(), "QPushButton", "save_as_button");
}

QLabel* make_plain_label(QWidget& root, const char* name, const QString& text) {
    auto* label = new QLabel(text, &root);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* make_button(QWidget& root, const char* name, const QString& text) {
    auto* button = new QPushButton(text, &root);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(true);  // Return presses the focused button, as Space does
    return button;
}

// 90 average characters ("0", as wide as a digit) by 10 lines of the area's
// own font, plus its border and inner padding.
void size_summary_output(QPlainTextEdit& area) {
    area.ensurePolished();
    const QFontMetrics metrics(area.font());
    const QMargins frame = area.contentsMargins();
    const int width = summary_columns * metrics.horizontalAdvance(QLatin1Char('0'));
    const int height = summary_lines * metrics.lineSpacing();
    area.setFixedSize(width + frame.left() + frame.right(), height + frame.top() + frame.bottom());
}

QPlainTextEdit* make_summary_output(QWidget& root) {
    auto* area = new QPlainTextEdit(&root);
    area->setObjectName(QStringLiteral("summary_output"));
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

}  // namespace

QString window_title() {
    return QStringLiteral("V e l l o Q u i n    v%1  [BETA]   |   Instantly sum up research papers")
        .arg(QLatin1String(program_version));
}

std::unique_ptr<main_window> build_main_window(const QPixmap& logo) {
    auto window = std::make_unique<main_window>();

    // The window and its title (the theme is the application's).
    window->root = std::make_unique<QWidget>();
    QWidget& root = *window->root;
    root.setObjectName(QStringLiteral("root"));
    root.setWindowTitle(window_title());
    // Before any child exists, so that each is styled once, as it is made.
    root.setStyleSheet(window_style_sheet());
    auto* grid = new QGridLayout(&root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The grid keeps its natural size in the top left corner when the window
    // is made larger: no row or column stretches.
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // The progress bar.
    window->progress_bar_widget = new QProgressBar(&root);
    QProgressBar& bar = *window->progress_bar_widget;
    bar.setObjectName(QStringLiteral("progress_bar_widget"));
    bar.setOrientation(Qt::Horizontal);
    bar.setRange(0, 100 * progress_steps_per_percent);
    bar.setValue(0);
    bar.setTextVisible(false);
    bar.setFixedWidth(300);
    place_in_grid(*grid, bar, {.row = 7, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    // The window's background.
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, QColor(QLatin1String(colour::background)));
    root.setPalette(palette);
    root.setAutoFillBackground(true);

    // The logo.
    window->logo_label = new QLabel(&root);
    window->logo_label->setObjectName(QStringLiteral("logo_label"));
    window->logo_label->setPixmap(logo);
    place_in_grid(
        *grid, *window->logo_label,
        {.row = 0, .column = 2, .row_span = 4, .pad_x = 10, .pad_y = 10, .sticky = Qt::AlignTop | Qt::AlignHCenter});

    // The status line.
    window->status_text = QString::fromUtf8(status_idle);
    window->status_label = make_plain_label(root, "status_label", window->status_text);
    window->status_label->setAlignment(Qt::AlignCenter);  // the lines of a long status
    place_in_grid(*grid, *window->status_label, {.row = 5, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    // "Load PDF".
    window->load_button = make_button(root, "load_button", QStringLiteral("Load PDF"));
    place_in_grid(*grid, *window->load_button, {.row = 0, .column = 0, .pad_x = 5, .pad_y = 5});

    // The chosen PDF.
    window->paper_path.clear();
    window->file_label = make_plain_label(root, "file_label", QString::fromUtf8(no_file_text));
    place_in_grid(*grid, *window->file_label,
                  {.row = 0, .column = 1, .pad_x = 5, .pad_y = 5, .sticky = Qt::AlignLeft | Qt::AlignVCenter});

    // The chosen output file.
    window->output_path.clear();
    window->output_file_label = make_plain_label(root, "output_file_label", QString::fromUtf8(no_output_file_text));
    place_in_grid(*grid, *window->output_file_label,
                  {.row = 2, .column = 1, .pad_x = 5, .pad_y = 5, .sticky = Qt::AlignLeft | Qt::AlignVCenter});

    // "Summarize".
    window->summarize_button = make_button(root, "summarize_button", QStringLiteral("Summarize"));
    place_in_grid(*grid, *window->summarize_button, {.row = 3, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    // The summary area.
    window->summary_output = make_summary_output(root);
    place_in_grid(*grid, *window->summary_output, {.row = 4, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    // "Save As".
    window->save_as_button = make_button(root, "save_as_button", QStringLiteral("Save As"));
    place_in_grid(*grid, *window->save_as_button, {.row = 2, .column = 0, .pad_x = 5, .pad_y = 5});

    return window;
}

}  // namespace velloquin
