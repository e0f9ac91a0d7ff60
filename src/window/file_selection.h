#pragma once
// The file dialogs that ask for the paper and for the file that receives the
// essay, and the paths they answer with.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

namespace velloquin {

// What a file dialog is asked for.
struct file_dialog_request {
    bool save = false;         // a save dialog; otherwise an open dialog
    QStringList name_filters;  // in the order shown
    QString default_suffix;    // added to a typed name without one (save only)
};

// Shows a modal dialog over `parent` and returns the chosen path, or an
// empty string when the user cancels. Tests put their own answers here.
using file_dialog = std::function<QString(QWidget* parent, const file_dialog_request& request)>;

// The toolkit's own modal dialog (default title and starting folder).
file_dialog platform_file_dialog();

file_dialog_request open_pdf_request();  // "PDF Files (*.pdf)", "All Files (*.*)"
// "Text Files (*.txt)", "Markdown files (*.md)", "All Files (*.*)", suffix "txt"
file_dialog_request save_text_request();

// The suffix a typed name without one gets while `filter` is chosen: the
// extension of a filter for one extension ("md" for "Markdown files (*.md)"),
// otherwise `fallback`.
QString suffix_for_filter(const QString& filter, const QString& fallback);

// The last component of `path` ("paper.pdf" for "/home/u/paper.pdf").
QString last_path_component(const QString& path);

// A path as the pipeline takes it: the file name bytes of the platform.
std::string local_path(const QString& path);

}  // namespace velloquin
