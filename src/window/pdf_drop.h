#pragma once
// Dropping a PDF file onto the window chooses it as "Load PDF" would.

#include <QMimeData>
#include <QString>
#include <QStringList>

#include "window/main_window.h"

namespace velloquin {

inline constexpr const char* status_several_dropped =
    "Status: Error: drop one paper at a time (velloquin-cli takes several)";

// The local files among the dropped items whose names end in ".pdf" (any
// case), in the order dropped.
QStringList dropped_pdf_paths(const QMimeData& data);

// The first of dropped_pdf_paths, or an empty string.
QString dropped_pdf_path(const QMimeData& data);

// Lets the window and the summary area take a dropped PDF file, except while
// "Load PDF" is disabled (during a run). Several dropped at once change
// nothing but the status line, which says so.
void accept_pdf_drops(main_window& window);

}  // namespace velloquin
