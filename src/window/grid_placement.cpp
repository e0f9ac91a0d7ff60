#include "grid_placement.h"

#include <QWidgetItem>

namespace velloquin {

namespace {

// A layout item that keeps a margin of padding around its widget.
class padded_widget_item final : public QWidgetItem {
public:
    padded_widget_item(QWidget* widget, QMargins padding) : QWidgetItem(widget), padding_(padding) {}

    QMargins padding() const { return padding_; }

    QSize sizeHint() const override { return grow(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return grow(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override {
        const QSize inner = QWidgetItem::maximumSize();
        return {inner.width() >= QLAYOUTSIZE_MAX ? QLAYOUTSIZE_MAX : inner.width() + horizontal(),
                inner.height() >= QLAYOUTSIZE_MAX ? QLAYOUTSIZE_MAX : inner.height() + vertical()};
    }
    int heightForWidth(int width) const override {
        const int inner = QWidgetItem::heightForWidth(width - horizontal());
        return inner < 0 ? inner : inner + vertical();
    }
    void setGeometry(const QRect& rect) override { QWidgetItem::setGeometry(rect.marginsRemoved(padding_)); }
    QRect geometry() const override { return QWidgetItem::geometry().marginsAdded(padding_); }

private:
    int horizontal() const { return padding_.left() + padding_.right(); }
    int vertical() const { return padding_.top() + padding_.bottom(); }
    QSize grow(QSize inner) const { return isEmpty() ? inner : inner + QSize(horizontal(), vertical()); }

    QMargins padding_;
};

}  // namespace

void place_in_grid(QGridLayout& grid, QWidget& widget, const grid_cell& cell) {
    const QMargins padding(cell.pad_x, cell.pad_y, cell.pad_x, cell.pad_y);
    grid.addItem(new padded_widget_item(&widget, padding), cell.row, cell.column, cell.row_span,
                 cell.column_span, cell.sticky);
}

QMargins grid_padding(const QGridLayout& grid, const QWidget& widget) {
    const int index = grid.indexOf(&widget);
    if (index < 0) return {};
    const auto* item = dynamic_cast<const padded_widget_item*>(grid.itemAt(index));
    return item ? item->padding() : QMargins();
}

}  // namespace velloquin
