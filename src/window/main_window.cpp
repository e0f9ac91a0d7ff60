#include "window/main_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>

#include "base/terminal_text.h"
#include "base/version.h"
#include "window/essay_area.h"
#include "window/essay_view.h"
#include "window/grid_placement.h"
#include "window/pdf_drop.h"
#include "window/shown_line.h"
#include "window/window_styles.h"
#include "window/window_updates.h"
#include "window/window_widgets.h"

namespace velloquin {

namespace {

void give_shortcut(QPushButton& button, const QKeySequence& keys, const QString& purpose) {
    button.setShortcut(keys);
    button.setToolTip(QStringLiteral("%1 (%2)").arg(purpose, keys.toString(QKeySequence::NativeText)));
}

// A name holding a line feed or an escape shows as one line.
void show_name(QLabel& label, const QString& name, const char* colour) {
    label.setText(shown_line(name.toStdString()));
    label.setStyleSheet(plain_label_style(colour));
}

void show_chosen_name(QLabel& label, const QString& path) { show_name(label, last_path_component(path), colour::aqua); }

QString key_text(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

}  // namespace

QString window_title() {
    return QStringLiteral("V e l l o Q u i n    v%1  [BETA]   |   Instantly sum up research papers")
        .arg(QLatin1String(program_version));
}

main_window::main_window(const QPixmap& logo) : status_text_(QString::fromUtf8(status_idle)) {
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(window_title());  // the theme is the application's
    setStyleSheet(window_style_sheet());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(QLatin1String(colour::background)));
    setPalette(background);
    setAutoFillBackground(true);

    place_widgets(logo);
    essay_view_ = std::make_unique<streamed_essay_view>(*summary_output_);
    figure_marks_ = new figure_marks(summary_output_);
    connect(load_button_, &QPushButton::clicked, this, &main_window::load_requested);
    connect(save_as_button_, &QPushButton::clicked, this, &main_window::save_as_requested);
    connect(summarize_button_, &QPushButton::clicked, this, &main_window::summarize_requested);
    give_keys();
    give_menu();
    take_pdf_drops();
    enable_commands();
}

main_window::~main_window() = default;

// Row by row, each row from left to right.
void main_window::place_widgets(const QPixmap& logo) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    load_button_ = make_button(*this, "load_button", QStringLiteral("Load PDF"), QStringLiteral("Load PDF"));
    place_in_grid(*grid, *load_button_, {.row = 0, .column = 0, .pad_x = 5, .pad_y = 5});
    file_label_ = make_plain_label(*this, "file_label", QString::fromUtf8(no_file_text), QStringLiteral("Paper"));
    place_in_grid(*grid, *file_label_, {.row = 0, .column = 1, .pad_x = 5, .pad_y = 5, .sticky = left});
    logo_label_ = make_logo_label(*this, logo);
    place_in_grid(
        *grid, *logo_label_,
        {.row = 0, .column = 2, .row_span = 4, .pad_x = 10, .pad_y = 10, .sticky = Qt::AlignTop | Qt::AlignHCenter});

    save_as_button_ = make_button(*this, "save_as_button", QStringLiteral("Save As"), QStringLiteral("Save As"));
    place_in_grid(*grid, *save_as_button_, {.row = 2, .column = 0, .pad_x = 5, .pad_y = 5});
    output_file_label_ = make_plain_label(*this, "output_file_label", QString::fromUtf8(no_output_file_text),
                                          QStringLiteral("Output file"));
    place_in_grid(*grid, *output_file_label_, {.row = 2, .column = 1, .pad_x = 5, .pad_y = 5, .sticky = left});

    summarize_button_ =
        make_button(*this, "summarize_button", QStringLiteral("Summarize"), QStringLiteral("Summarize"));
    place_in_grid(*grid, *summarize_button_, {.row = 3, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    summary_output_ = make_summary_output(*this);
    // No sticky side: it fills its cells.
    place_in_grid(*grid, *summary_output_,
                  {.row = 4, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5, .sticky = {}});

    status_label_ = make_plain_label(*this, "status_label", status_text_, QStringLiteral("Status"));
    status_label_->setAlignment(Qt::AlignCenter);  // the lines of a long status
    place_in_grid(*grid, *status_label_, {.row = 5, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    progress_bar_widget_ = make_progress_bar(*this);
    place_in_grid(*grid, *progress_bar_widget_, {.row = 7, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    report_label_ = make_plain_label(*this, "report_label", QString(), QStringLiteral("Last run"));
    report_label_->setAlignment(Qt::AlignCenter);
    // One line kept for it from the start, so that the first report does
    // not make the window taller.
    report_label_->setMinimumHeight(report_label_->fontMetrics().lineSpacing());
    place_in_grid(*grid, *report_label_, {.row = 8, .column = 0, .column_span = 3, .pad_x = 5, .pad_y = 5});

    // Room beyond the natural size goes to the summary area alone, through
    // a fourth column of its own: the widgets above it stay where they were
    // and the ones below it follow its bottom edge.
    give_spare_room(*grid, *summary_output_, 4, 3);
}

void main_window::give_keys() {
    give_shortcut(*load_button_, QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("Choose the paper"));
    give_shortcut(*save_as_button_, QKeySequence(Qt::CTRL | Qt::Key_S),
                  QStringLiteral("Choose the file that receives the summary"));
    give_shortcut(*summarize_button_, QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("Summarize the paper"));
    // Enter on the keypad does what Return does.
    auto* keypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(keypad, &QShortcut::activated, this, [this] {
        if (summarize_button_->isEnabled()) summarize_button_->animateClick();
    });

    setTabOrder(load_button_, save_as_button_);
    setTabOrder(save_as_button_, summarize_button_);
    setTabOrder(summarize_button_, summary_output_);
}

// Right-clicked, the window lists its commands with their keys: the buttons'
// (their keys belong to the buttons and only show here), then History, Cancel
// and Settings (whose keys are these actions' own). The summary area adds
// them to its editing menu.
void main_window::give_menu() {
    const auto click = [](QPushButton* button) { return [button] { button->animateClick(); }; };
    const auto command_of = [this](const QPushButton& button, const QString& text) {
        return add_command(text + QLatin1Char('\t') + key_text(button.shortcut()), QKeySequence());
    };
    load_action_ = command_of(*load_button_, QStringLiteral("Load PDF…"));
    connect(load_action_, &QAction::triggered, this, click(load_button_));
    save_as_action_ = command_of(*save_as_button_, QStringLiteral("Save As…"));
    connect(save_as_action_, &QAction::triggered, this, click(save_as_button_));
    summarize_action_ = command_of(*summarize_button_, QStringLiteral("Summarize"));
    connect(summarize_action_, &QAction::triggered, this, click(summarize_button_));
    add_separator();
    history_action_ = add_command(QStringLiteral("History…"), QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history_action_, &QAction::triggered, this, &main_window::history_requested);
    cancel_action_ = add_command(QStringLiteral("Cancel"), QKeySequence(Qt::Key_Escape));
    connect(cancel_action_, &QAction::triggered, this, &main_window::cancel_requested);
    add_separator();
    settings_action_ = add_command(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings_action_, &QAction::triggered, this, &main_window::settings_requested);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void main_window::add_separator() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
}

QAction* main_window::add_command(const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    addAction(action);
    return action;
}

// What can be asked for now: during a run only Cancel and Settings.
void main_window::enable_commands() {
    for (QPushButton* button : {load_button_, save_as_button_, summarize_button_}) button->setEnabled(!running_);
    for (QAction* action : {load_action_, save_as_action_, summarize_action_}) action->setEnabled(!running_);
    history_action_->setEnabled(history_offered_ && !running_);
    cancel_action_->setEnabled(running_);
}

void main_window::offer_history() {
    history_offered_ = true;
    enable_commands();
}

// The window and the summary area take a dropped PDF while "Load PDF" can be
// pressed.
void main_window::take_pdf_drops() {
    auto* drops = new pdf_drop_filter([this] { return load_button_->isEnabled(); },
                                      [this](const QStringList& papers) { take_dropped(papers); }, this);
    setAcceptDrops(true);
    installEventFilter(drops);
    summary_output_->viewport()->installEventFilter(drops);
}

// Several papers dropped at once change nothing but the status line, which
// says so.
void main_window::take_dropped(const QStringList& papers) {
    if (papers.size() > 1)
        show_status(QString::fromUtf8(status_several_dropped));
    else
        choose_paper(papers.front());
}

// The summary area's width at the window's natural size: the lines under it
// are no wider, however wide the window is made.
int main_window::text_width() const { return summary_output_->minimumWidth(); }

QString main_window::essay_text() const { return area_text(*summary_output_); }

bool main_window::shows_essay() const { return !essay_text().trimmed().isEmpty(); }

void main_window::show_status(const QString& text) {
    status_text_ = text;
    set_tone(*status_label_, text.startsWith(QLatin1String(status_error_prefix)) ? error_tone : "");
    // A long error from the service goes onto more lines rather than making
    // the window wider than the summary area.
    status_label_->setText(wrapped_to_width(text, status_label_->fontMetrics(), text_width()));
    if (QLayout* grid = layout()) grid->activate();
    update();
}

void main_window::show_run_report(const QString& text, bool warning) {
    report_text_ = text;
    set_tone(*report_label_, warning ? warning_tone : "");
    report_label_->setText(fitted_to_width(text, report_label_->fontMetrics(), text_width()));
    report_label_->setToolTip(text);
    if (QLayout* grid = layout()) grid->activate();
}

void main_window::show_progress(double percent) { update_progress(percent, *progress_bar_widget_); }

void main_window::begin_essay() {
    figure_marks_->clear();
    essay_view_->begin();
    summary_output_->clear();
}

void main_window::add_to_essay(const QString& piece) { essay_view_->add(piece); }

void main_window::restart_essay() {
    figure_marks_->clear();
    essay_view_->restart();
}

void main_window::show_essay(const QString& essay) {
    figure_marks_->clear();
    essay_view_->finish(essay);
}

void main_window::show_kept_essay(const kept_essay& essay) {
    figure_marks_->clear();
    summary_output_->setPlainText(essay.text);
    if (last_path_component(paper_path_) == essay.paper_name) {
        show_chosen_name(*file_label_, paper_path_);
    } else {
        paper_path_.clear();
        show_name(*file_label_, essay.paper_name, colour::gray);
    }
    show_status(QStringLiteral("Status: From history, %1").arg(essay.finished));
    show_run_report(QString(), false);
}

void main_window::show_figures(const std::string& essay, const std::vector<checked_figure>& figures) {
    figure_marks_->show(essay, figures);
}

void main_window::set_running(bool running) {
    if (running) {
        focus_ = QApplication::focusWidget();
    } else {
        essay_view_->flush();
    }
    running_ = running;
    enable_commands();
    summary_output_->setReadOnly(running);
    if (!running && focus_) focus_->setFocus(Qt::OtherFocusReason);
}

bool main_window::ask_for_paper(const file_dialog& dialog) {
    const QString path = dialog(this, open_pdf_request());
    if (path.isEmpty()) return false;
    choose_paper(path);
    return true;
}

bool main_window::ask_for_output_file(const file_dialog& dialog) {
    const QString path = dialog(this, save_text_request());
    if (path.isEmpty()) return false;
    choose_output_file(path);
    return true;
}

void main_window::choose_paper(const QString& path) {
    paper_path_ = path;
    show_chosen_name(*file_label_, path);
    if (status_text_.startsWith(QLatin1String(status_error_prefix))) show_status(QString::fromUtf8(status_idle));
}

void main_window::choose_output_file(const QString& path) {
    output_path_ = path;
    show_chosen_name(*output_file_label_, path);
}

}  // namespace velloquin
