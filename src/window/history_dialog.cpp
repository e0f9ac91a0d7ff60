#include "window/history_dialog.h"

#include <QKeySequence>
#include <QListWidget>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/text_helpers.h"

namespace velloquin {

namespace {

constexpr int essay_id_role = Qt::UserRole;

void warn(window_console& console, const journal& journal, const std::string& reason) {
    console.err_line(std::string(window_program_name) + ": warning: journal " + in_quotes(journal.path()) + ": " +
                     reason);
}

// Shows the chosen essay in the summary area and closes the list.
void show_essay(main_window& window, const journal& journal, window_console& console, QDialog& dialog,
                const QListWidgetItem& item) {
    const QVariant id = item.data(essay_id_role);
    if (!id.isValid()) return;
    try {
        if (const std::optional<std::string> essay = journal.essay(id.toLongLong())) {
            window.show_past_essay(QString::fromStdString(*essay));
        }
    } catch (const journal_error& e) {
        warn(console, journal, e.what());
    }
    dialog.accept();
}

}  // namespace

QString history_item_text(const essay_entry& entry) {
    return QStringLiteral("%1   %2   %3 words")
        .arg(QString::fromStdString(local_date_time(entry.finished_at)), QString::fromStdString(entry.paper_name))
        .arg(entry.words);
}

QDialog* open_history(main_window& window, const journal& journal, window_console& console) {
    std::vector<essay_entry> entries;
    try {
        entries = journal.essays();
    } catch (const journal_error& e) {
        warn(console, journal, e.what());
        return nullptr;
    }
    auto* dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Past essays"));
    auto* list = new QListWidget(dialog);
    for (const essay_entry& entry : entries) {
        auto* item = new QListWidgetItem(history_item_text(entry), list);
        item->setData(essay_id_role, QVariant::fromValue<qlonglong>(entry.id));
    }
    if (entries.empty()) {
        auto* item = new QListWidgetItem(QStringLiteral("No essays yet"), list);
        item->setFlags(Qt::NoItemFlags);
    } else {
        list->setCurrentRow(0);
    }
    QObject::connect(list, &QListWidget::itemActivated, dialog,
                     [&window, &journal, &console, dialog](QListWidgetItem* item) {
                         show_essay(window, journal, console, *dialog, *item);
                     });
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    dialog->resize(520, 300);
    dialog->open();
    list->setFocus();
    return dialog;
}

void connect_history(main_window& window, const journal& journal, window_console& console) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window,
                     [&window, &journal, &console] { open_history(window, journal, console); });
}

}  // namespace velloquin
