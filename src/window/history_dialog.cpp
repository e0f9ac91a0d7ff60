/*
 * Shows the journal's essays in a list, with a preview and buttons that act on the chosen row. The
 * dialog keeps only the entries; an essay's text is read from the journal each time it is needed,
 * so a failure can appear at any step and goes through warn to the console and the note. The
 * list's row is the index into entries_, and the two are refilled together in list(). Deleting
 * runs in stages: a question, the removal, then a fresh read of the journal.
 */
#include "window/history_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QStringList>
#include <QVBoxLayout>

#include "base/text_helpers.h"
#include "window/essay_saving.h"
#include "window/shown_line.h"
#include "window/window_styles.h"

namespace velloquin {

namespace {

constexpr int preview_lines = 5;
constexpr int preview_characters = 400;

QString when(const essay_entry& entry) { return QString::fromStdString(local_date_time(entry.finished_at)); }

void warn_on(window_console& console, const journal& journal, const std::string& reason) {
    console.err_line(std::string(window_program_name) + ": warning: journal " + in_quotes(journal.path()) + ": " +
                     reason);
}

}  // namespace

QString history_item_text(const essay_entry& entry) {
    return QStringLiteral("%1   %2   %3 words")
        .arg(when(entry), QString::fromStdString(entry.paper_name))
        .arg(entry.words);
}

QString essay_preview(const QString& essay) {
    const QStringList lines = essay.split(QLatin1Char('\n'));
    QString preview = lines.mid(0, preview_lines).join(QLatin1Char('\n'));
    bool cut = lines.size() > preview_lines;
    if (preview.size() > preview_characters) {
        // The search runs backwards from position 400. A last blank at 390 cuts there; one at 150,
        // or none at all, would lose too much, so the text is cut at 400 even inside a word.
        const qsizetype blank = preview.lastIndexOf(QLatin1Char(' '), preview_characters);
        preview.truncate(blank > preview_characters / 2 ? blank : preview_characters);
        cut = true;
    }
    // The mark also appears when only whole lines were dropped, however short the text is.
    return cut ? preview.trimmed() + QStringLiteral(" …") : preview;
}

history_dialog::history_dialog(main_window& window, const journal& journal, window_console& console, file_dialog files,
                               const std::vector<essay_entry>& entries)
    : QDialog(&window), window_(window), journal_(journal), console_(console), files_(std::move(files)) {
    setWindowTitle(QStringLiteral("Past essays"));
    setAccessibleName(QStringLiteral("Past essays"));
    // Comes before list(), which fills the widgets made here and relies on their connections.
    place_widgets();
    list(entries);
    resize(560, 420);
}

void history_dialog::place_widgets() {
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Essays"));
    layout->addWidget(list_, 1);

    preview_ = new QPlainTextEdit(this);
    preview_->setAccessibleName(QStringLiteral("First lines of the essay"));
    preview_->setReadOnly(true);
    // Tab passes over the preview, and a click in it leaves the keyboard with the list.
    preview_->setFocusPolicy(Qt::NoFocus);
    // One line more than the preview can hold, plus 12 pixels: a line spacing of 16 gives 16 * 6 +
    // 12 = 108.
    preview_->setFixedHeight(QFontMetrics(preview_->font()).lineSpacing() * (preview_lines + 1) + 12);
    layout->addWidget(preview_);

    note_ = new QLabel(this);
    note_->setAccessibleName(QStringLiteral("Result"));
    note_->setStyleSheet(toned_label_style());
    layout->addWidget(note_);

    auto* buttons = new QDialogButtonBox(this);
    open_button_ = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    save_as_button_ = buttons->addButton(QStringLiteral("Save As…"), QDialogButtonBox::ActionRole);
    delete_button_ = buttons->addButton(QStringLiteral("Delete"), QDialogButtonBox::DestructiveRole);
    close_button_ = buttons->addButton(QDialogButtonBox::Close);
    for (QPushButton* button : {open_button_, save_as_button_, delete_button_, close_button_}) {
        // A button's text may mark its access key with "&", which should not be part of the spoken
        // name.
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    }
    open_button_->setDefault(true);  // Return
    layout->addWidget(buttons);

    // The box's accepted signal is left unconnected, so Open closes the dialog only when
    // open_chosen reaches accept().
    connect(open_button_, &QPushButton::clicked, this, [this] { open_chosen(); });
    connect(save_as_button_, &QPushButton::clicked, this, [this] { save_chosen(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { ask_to_delete_chosen(); });
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { open_chosen(); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { show_preview(); });
    list_->installEventFilter(this);  // the Delete key
}

bool history_dialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        ask_to_delete_chosen();
        // The key is used up here and does not reach the list.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void history_dialog::list(const std::vector<essay_entry>& entries) {
    // Replaced before the list changes, because a change of row runs show_preview, which looks the
    // row up in entries_.
    entries_ = entries;
    list_->clear();
    for (const essay_entry& entry : entries_) new QListWidgetItem(history_item_text(entry), list_);
    const bool any = !entries_.empty();
    if (!any) {
        auto* none = new QListWidgetItem(QStringLiteral("No essays yet"), list_);
        // Without flags the line can be neither selected nor activated.
        none->setFlags(Qt::NoItemFlags);
    }
    for (QPushButton* button : {open_button_, save_as_button_, delete_button_}) button->setEnabled(any);
    if (any) list_->setCurrentRow(0);
    // Needed for an empty history, where no row is set and the old preview would otherwise stay.
    show_preview();
    list_->setFocus();
}

const essay_entry* history_dialog::chosen_entry() const {
    const int row = list_->currentRow();
    // The row is -1 when nothing is current. The "No essays yet" line may be row 0, but entries_
    // is then empty, so it gives null as well. The pointer returned holds only until list()
    // replaces entries_.
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

// The chosen essay's text; none when nothing is chosen, the journal no longer
// holds it, or cannot be read (then a warning).
std::optional<QString> history_dialog::chosen_essay() {
    const essay_entry* entry = chosen_entry();
    if (entry == nullptr) return std::nullopt;
    try {
        // The entry may be older than the journal's present state, so a missing essay is an
        // ordinary result and not an exception.
        if (const std::optional<std::string> essay = journal_.essay(entry->id)) return QString::fromStdString(*essay);
        say(QStringLiteral("That essay is no longer in the journal."), true);
    } catch (const journal_error& e) {
        warn(e.what());
    }
    return std::nullopt;
}

void history_dialog::show_preview() {
    const std::optional<QString> essay = chosen_entry() ? chosen_essay() : std::nullopt;
    preview_->setPlainText(essay ? essay_preview(*essay) : QString());
}

void history_dialog::open_chosen() {
    const essay_entry* entry = chosen_entry();
    const std::optional<QString> essay = chosen_essay();
    // When the text could not be read, the dialog stays open with the reason in its note.
    if (entry == nullptr || !essay) return;
    window_.show_kept_essay({*essay, QString::fromStdString(entry->paper_name), when(*entry)});
    accept();
}

void history_dialog::save_chosen() {
    // Read before the file dialog opens, so the user is not asked for a file when there is nothing
    // to write.
    const std::optional<QString> essay = chosen_essay();
    if (!essay) return;
    const QString path = files_(this, save_text_request());
    if (path.isEmpty()) return;
    const QString status = save_essay(path, *essay, console_);
    const bool failed = status.startsWith(QLatin1String(status_error_prefix));
    // Cuts after the first blank; a status without one is shown whole, since -1 + 1 is 0.
    say(status.mid(status.indexOf(QLatin1Char(' ')) + 1), failed);  // without "Status: "
}

// Asks first: a deleted essay cannot be brought back.
void history_dialog::ask_to_delete_chosen() {
    const essay_entry* entry = chosen_entry();
    if (entry == nullptr) return;
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Delete essay"),
                                     QStringLiteral("Delete the essay of %1 written %2 from the history?")
                                         .arg(QString::fromStdString(entry->paper_name), when(*entry)),
                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        // open() below does not wait, so the answer arrives here later and delete_chosen looks the
        // chosen entry up again.
        if (answer == QMessageBox::Yes) delete_chosen();
    });
    question->open();
}

void history_dialog::delete_chosen() {
    const essay_entry* entry = chosen_entry();
    if (entry == nullptr) return;
    // Kept now because list() goes back to row 0. It also replaces entries_, so entry must not be
    // used after that call.
    const int row = list_->currentRow();
    try {
        journal_.remove_essay(entry->id);
        list(journal_.essays());
    } catch (const journal_error& e) {
        warn(e.what());
        return;
    }
    // The row number stays, which chooses the essay that moved up. After the last of five is
    // deleted, row 4 is past the end and min(4, 3) chooses row 3.
    if (!entries_.empty()) list_->setCurrentRow(std::min(row, list_->count() - 1));
    say(QStringLiteral("Deleted."), false);
}

void history_dialog::say(const QString& text, bool error) {
    set_tone(*note_, error ? error_tone : "");
    note_->setText(text);
}

void history_dialog::warn(const std::string& reason) {
    warn_on(console_, journal_, reason);
    // The note has room for a single line, so the reason is made into one; the console gets it as
    // it came.
    say(QStringLiteral("The journal cannot be read: ") + shown_line(reason), true);
}

history_dialog* open_history(main_window& window, const journal& journal, window_console& console, file_dialog files) {
    std::vector<essay_entry> entries;
    try {
        // Read before the dialog is made, so an unreadable journal leaves no empty dialog behind.
        entries = journal.essays();
    } catch (const journal_error& e) {
        warn_on(console, journal, e.what());
        return nullptr;
    }
    auto* dialog = new history_dialog(window, journal, console, std::move(files), entries);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, so callers get a dialog that is still open; their pointer is good only
    // until it closes.
    dialog->open();
    return dialog;
}

void connect_history(main_window& window, const journal& journal, window_console& console, file_dialog files) {
    // The window and the journal are held by reference, but files is copied into the connection
    // and again for each dialog, so it can serve every request.
    QObject::connect(&window, &main_window::history_requested, &window,
                     [&window, &journal, &console, files] { open_history(window, journal, console, files); });
    window.offer_history();
}

}  // namespace velloquin
