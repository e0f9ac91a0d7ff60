/*
 * Turns a request into a modal QFileDialog and the user's answer into a path, with an empty string
 * for a cancelled dialog. The two request builders supply the filters and the suffix. While a save
 * dialog is open, suffix_for_filter recomputes the suffix each time another filter is picked.
 */
#include "window/file_selection.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace velloquin {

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
                                 // The captured references hold because exec() below runs inside
                                 // this same call. A filter without a single extension brings back
                                 // the request's own suffix, not the last one set.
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
    // The last pair of brackets counts, so a description may hold brackets of its own: "Notes
    // (old) (*.md)" gives "md".
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open < 0 || close < open) return fallback;
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    // A filter with several patterns, such as "(*.md *.txt)", names no single extension to add.
    if (patterns.size() != 1 || !patterns.front().startsWith(QStringLiteral("*."))) return fallback;
    const QString extension = patterns.front().mid(2);
    // "*.*" passes the test above and leaves "*", which must not become a suffix.
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?')) return fallback;
    return extension;
}

QString last_path_component(const QString& path) { return QFileInfo(path).fileName(); }

std::string local_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace velloquin
