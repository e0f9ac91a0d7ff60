#pragma once
// The paper's text for a run: read by the PDF reader, or taken from the run's
// record when it holds what an earlier run read from the same bytes the same
// way.

#include <string>

#include "config/ocr_settings.h"
#include "pdf/pdf_text.h"
#include "summarize/answer_store.h"
#include "summarize/run_observer.h"
#include "summarize/summarization_run.h"

namespace velloquin {

// What besides the paper's bytes decides the text read from it: this
// program's version (its reader) and, when OCR is on, OCR's languages.
std::string paper_reading_key(const ocr_settings& ocr);

// The text of `input_path`, a file check_pdf_file has passed. With a record and reuse_summaries, a text the
// record holds is taken as it is and the reader is not started; otherwise the
// reader reads the paper (the status line and the bar follow OCR page by
// page) and the record, if any, keeps what it read. Throws run_error as
// read_pdf_text does.
pdf_text_result read_paper(const std::string& input_path, run_record* record, const run_observer& observer,
                           const run_options& options);

}  // namespace velloquin
