#pragma once
// Dropping a PDF file onto the window chooses it as "Load PDF" would.

#include <QMimeData>
#include <QString>

#include "main_window.h"

namespace velloquin {

// The first local file among the dropped items whose name ends in ".pdf"
// (any case), or an empty string.
QString dropped_pdf_path(const QMimeData& data);

// Lets the window and the summary area take dropped PDF files, except while
// "Load PDF" is disabled (during a run).
void accept_pdf_drops(main_window& window);

}  // namespace velloquin
