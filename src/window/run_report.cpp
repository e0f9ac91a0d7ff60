/*
 * Composes the report line from a run's totals, its save path and its notices, and words the count
 * of figures not found. The finished report builds on notes_report, so notices and the warning
 * flag come out the same way during and after a run.
 */
#include "window/run_report.h"

#include <QStringList>

#include "base/text_helpers.h"
#include "window/shown_line.h"

namespace velloquin {

namespace {}  // namespace

run_report notes_report(const std::vector<std::string>& notes) {
    run_report report;
    QStringList parts;
    for (const std::string& note : notes) {
        parts.push_back(shown_line(note));
        // Matches the prefix only at position 0; one such note marks the whole line as a warning.
        if (note.rfind("warning:", 0) == 0) report.warning = true;
    }
    report.text = parts.join(QStringLiteral("; "));
    return report;
}

run_report finished_run_report(const chat_totals& spent, const QString& saved_to,
                               const std::vector<std::string>& notes) {
    QString text = QString::fromStdString(describe_totals(spent));
    if (spent.reused == 0) text += QStringLiteral(", no answers reused");
    text += saved_to.isEmpty() ? QStringLiteral("; not saved")
                               : QStringLiteral("; saved to ") + shown_line(saved_to.toStdString());
    run_report report = notes_report(notes);
    report.text = report.text.isEmpty() ? text : text + QStringLiteral("; ") + report.text;
    return report;
}

std::string figures_note(const std::vector<checked_figure>& figures) {
    std::size_t missing = 0;
    // Three figures of which one is not_found give "1 figure not found in the paper".
    for (const checked_figure& figure : figures) missing += figure.status == figure_status::not_found ? 1 : 0;
    if (missing == 0) return {};
    return std::to_string(missing) + (missing == 1 ? " figure" : " figures") + " not found in the paper";
}

}  // namespace velloquin
