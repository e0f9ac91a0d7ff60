/*
 * Recognises PDF files among dragged items and takes them before the watched widget does. Drag
 * enter, drag move and drop all pass the same check, which asks open_ first and then looks for a
 * PDF path; only a drop that passes reaches take_.
 */
#include "window/pdf_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QUrl>

namespace velloquin {

QStringList dropped_pdf_paths(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && url.fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            paths.push_back(url.toLocalFile());
        }
    }
    return paths;
}

QString dropped_pdf_path(const QMimeData& data) {
    const QStringList paths = dropped_pdf_paths(data);
    return paths.isEmpty() ? QString() : paths.front();
}

pdf_drop_filter::pdf_drop_filter(std::function<bool()> open, std::function<void(const QStringList&)> take,
                                 QObject* parent)
    : QObject(parent), open_(std::move(open)), take_(std::move(take)) {}

bool pdf_drop_filter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        // Both drag events derive from QDropEvent, so one cast serves them. Returning false hands
        // the event on to the widget.
        case QEvent::DragEnter:
        case QEvent::DragMove: return accept_pdf(static_cast<QDropEvent&>(*event));
        case QEvent::Drop: {
            auto& drop = static_cast<QDropEvent&>(*event);
            if (!accept_pdf(drop)) return false;
            take_(dropped_pdf_paths(*drop.mimeData()));
            return true;
        }
        default: return false;
    }
}

bool pdf_drop_filter::accept_pdf(QDropEvent& event) const {
    if (!open_()) return false;
    if (!event.mimeData() || dropped_pdf_path(*event.mimeData()).isEmpty()) return false;
    // A copy, so that the source of the drag does not treat the file as moved.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

}  // namespace velloquin
