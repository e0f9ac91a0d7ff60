#include "window/pdf_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QUrl>

#include "window/file_selection.h"
#include "window/window_updates.h"

namespace velloquin {

namespace {

// Takes drags and drops that carry a PDF file while "Load PDF" can be
// pressed; leaves every other drag to the widget (the summary area still
// takes dropped text when it is editable).
class pdf_drop_filter final : public QObject {
public:
    pdf_drop_filter(main_window& window, QObject* parent) : QObject(parent), window_(window) {}

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: return accept_pdf(static_cast<QDropEvent&>(*event));
            case QEvent::Drop: {
                auto& drop = static_cast<QDropEvent&>(*event);
                if (!accept_pdf(drop)) return false;
                const QStringList papers = dropped_pdf_paths(*drop.mimeData());
                if (papers.size() > 1)
                    set_status(window_, QString::fromUtf8(status_several_dropped));
                else
                    choose_input_file(window_, papers.front());
                return true;
            }
            default: return false;
        }
    }

private:
    bool accept_pdf(QDropEvent& event) const {
        if (!window_.load_button->isEnabled()) return false;  // a run is going
        if (!event.mimeData() || dropped_pdf_path(*event.mimeData()).isEmpty()) return false;
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return true;
    }

    main_window& window_;
};

}  // namespace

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

void accept_pdf_drops(main_window& window) {
    auto* filter = new pdf_drop_filter(window, window.root.get());
    window.root->setAcceptDrops(true);
    window.root->installEventFilter(filter);
    window.summary_output->viewport()->installEventFilter(filter);
}

}  // namespace velloquin
