#pragma once
// Dropping PDF files onto the window.

#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace velloquin {

inline constexpr const char* status_several_dropped =
    "Status: Error: drop one paper at a time (velloquin-cli takes several)";

// The local files among the dropped items whose names end in ".pdf" (any
// case), in the order dropped.
QStringList dropped_pdf_paths(const QMimeData& data);

// The first of dropped_pdf_paths, or an empty string.
QString dropped_pdf_path(const QMimeData& data);

// Installed on widgets, takes the drags and drops that carry a PDF file while
// `open` says that a paper can be chosen, and hands each drop's PDF files to
// `take`. Every other drag is left to the widget (a text area still takes
// dropped text when it is editable).
class pdf_drop_filter final : public QObject {
public:
    pdf_drop_filter(std::function<bool()> open, std::function<void(const QStringList&)> take, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool accept_pdf(QDropEvent& event) const;

    std::function<bool()> open_;
    std::function<void(const QStringList&)> take_;
};

}  // namespace velloquin
