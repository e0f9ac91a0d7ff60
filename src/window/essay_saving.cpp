/*
 * Writes an essay to disk and reports the outcome as a status line; a std::exception on the way
 * becomes an error line instead of reaching the caller.
 */
#include "window/essay_saving.h"

#include <exception>
#include <string>

#include "base/output_file.h"
#include "base/text_helpers.h"
#include "window/file_selection.h"
#include "window/main_window.h"
#include "window/shown_line.h"

namespace velloquin {

QString save_essay(const QString& path, const QString& essay, window_console& console) {
    try {
        const std::string local = local_path(path);
        // Comes before the write: a path refused here throws, and the write is skipped.
        check_output_path(local);
        write_file_atomically(local, essay.toStdString());
    } catch (const std::exception& e) {
        console.err_line(std::string(window_program_name) + ": error: " + e.what());
        return QString::fromUtf8(status_error_prefix) + shown_line(e.what());
    }
    return QStringLiteral("Status: Saved to ") + shown_line(last_path_component(path).toStdString());
}

}  // namespace velloquin
