#pragma once
// Choosing the PDF to summarize and the file that receives the essay.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "window/main_window.h"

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

// The command of "Load PDF": asks for a PDF and, unless cancelled, chooses it.
void load_pdf(main_window& window, const file_dialog& dialog);

// The command of "Save As": asks for an output file and, unless cancelled,
// chooses it. Nothing is written.
void save_summary(main_window& window, const file_dialog& dialog);

// Stores `path` in paper_path and shows its last component in aqua.
void choose_input_file(main_window& window, const QString& path);

// Stores `path` in output_path and shows its last component in aqua.
void choose_output_file(main_window& window, const QString& path);

// The last component of `path` ("paper.pdf" for "/home/u/paper.pdf").
QString last_path_component(const QString& path);

// A path as the pipeline takes it: the file name bytes of the platform.
std::string local_path(const QString& path);

}  // namespace velloquin
