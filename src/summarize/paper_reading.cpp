/*
 * Gets a paper's text from the run's record or from the PDF reader, and gives the record what the
 * reader produced. One key, built once per call, serves both the lookup and the recording, so a
 * later run with the same settings asks for exactly what was filed.
 */
#include "summarize/paper_reading.h"

#include "base/version.h"

namespace velloquin {

namespace {

pdf_text_result read_with_reader(const std::string& input_path, const run_observer& observer,
                                 const run_options& options) {
    pdf_reader_settings reader;
    reader.helper_command = options.pdf_reader_command;
    reader.cancelled = options.cancelled;
    reader.ocr = options.ocr;
    bool ocr_ran = false;
    reader.ocr_progress = [&observer, &ocr_ran](int done, int total) {
        // Keeps the division below from a zero total; ocr_ran then stays false too.
        if (total <= 0) return;
        ocr_ran = true;
        // With 2 of 5 done the status names 3; at 5 of 5 only the bar moves.
        if (done < total) notify(observer.status, ocr_status(done + 1, total));
        notify(observer.progress, 100.0 * done / total);
    };
    pdf_text_result pdf = read_checked_pdf_text(input_path, reader);
    if (ocr_ran) notify(observer.progress, 0.0);  // the bar counts chunks from here on
    return pdf;
}

}  // namespace

std::string paper_reading_key(const ocr_settings& ocr) {
    return std::string("velloquin ") + program_version + (ocr.enabled ? "; ocr " + ocr.languages : "; no ocr");
}

pdf_text_result read_paper(const std::string& input_path, run_record* record, const run_observer& observer,
                           const run_options& options) {
    if (record == nullptr) return read_with_reader(input_path, observer, options);
    const std::string reading = paper_reading_key(options.ocr);
    if (options.reuse_summaries) {
        if (std::optional<pdf_text_result> stored = record->stored_text(reading)) return std::move(*stored);
    }
    pdf_text_result pdf = read_with_reader(input_path, observer, options);
    // Also reached when reuse_summaries is off, which only skips the lookup.
    record->record_text(reading, pdf);
    return pdf;
}

}  // namespace velloquin
