#include "window/file_selection.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "base/text_helpers.h"
#include "window/window_styles.h"

namespace velloquin {

namespace {

void show_chosen_name(QLabel& label, const QString& path) {
    // A name holding a line feed or an escape shows as one line.
    label.setText(QString::fromStdString(escaped_for_line(last_path_component(path).toStdString())));
    label.setStyleSheet(plain_label_style(colour::aqua));
}

}  // namespace

file_dialog platform_file_dialog() {
    return [](QWidget* parent, const file_dialog_request& request) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilters(request.name_filters);
        if (!request.default_suffix.isEmpty()) {
            dialog.setDefaultSuffix(request.default_suffix);
            // "my essay" becomes "my essay.md" while the Markdown filter is chosen.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [&dialog, &request](const QString& filter) {
                                 dialog.setDefaultSuffix(suffix_for_filter(filter, request.default_suffix));
                             });
        }
        const int result = dialog.exec();
        // Back to the window, also on a display without a window manager.
        if (parent) parent->activateWindow();
        if (result != QDialog::Accepted) return QString();
        const QStringList chosen = dialog.selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.front();
    };
}

file_dialog_request open_pdf_request() {
    return {.save = false,
            .name_filters = {QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("All Files (*.*)")},
            .default_suffix = {}};
}

file_dialog_request save_text_request() {
    return {.save = true,
            .name_filters = {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Markdown files (*.md)"),
                             QStringLiteral("All Files (*.*)")},
            .default_suffix = QStringLiteral("txt")};
}

QString suffix_for_filter(const QString& filter, const QString& fallback) {
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open < 0 || close < open) return fallback;
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    if (patterns.size() != 1 || !patterns.front().startsWith(QStringLiteral("*."))) return fallback;
    const QString extension = patterns.front().mid(2);
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?')) return fallback;
    return extension;
}

void load_pdf(main_window& window, const file_dialog& dialog) {
    const QString path = dialog(window.root.get(), open_pdf_request());
    if (!path.isEmpty()) choose_input_file(window, path);
}

void save_summary(main_window& window, const file_dialog& dialog) {
    const QString path = dialog(window.root.get(), save_text_request());
    if (!path.isEmpty()) choose_output_file(window, path);
}

void choose_input_file(main_window& window, const QString& path) {
    window.paper_path = path;
    show_chosen_name(*window.file_label, path);
}

void choose_output_file(main_window& window, const QString& path) {
    window.output_path = path;
    show_chosen_name(*window.output_file_label, path);
}

QString last_path_component(const QString& path) { return QFileInfo(path).fileName(); }

std::string local_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace velloquin
