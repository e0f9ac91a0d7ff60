/*
 * Puts widgets into a QGridLayout through a layout item of its own that adds padding to the sizes
 * it reports and takes it off the rectangle it receives. The item is also where the padding is
 * kept, so grid_padding can read it back later. give_spare_room works on widgets already placed
 * and moves the same item to a wider span.
 */
#include "window/grid_placement.h"

#include <QWidgetItem>

namespace velloquin {

namespace {

// A layout item that keeps a margin of padding around its widget. The
// widget's own item does the sizing and the sticky sides inside the padding.
class padded_widget_item final : public QLayoutItem {
public:
    padded_widget_item(QWidget* widget, QMargins padding) : inner_(widget), padding_(padding) {}

    QMargins padding() const { return padding_; }

    QWidget* widget() const override { return inner().widget(); }
    bool isEmpty() const override { return inner().isEmpty(); }
    Qt::Orientations expandingDirections() const override { return inner().expandingDirections(); }
    QSizePolicy::ControlTypes controlTypes() const override { return inner().controlTypes(); }
    QSize sizeHint() const override { return grow(inner().sizeHint()); }
    QSize minimumSize() const override { return grow(inner().minimumSize()); }
    QSize maximumSize() const override {
        // QLAYOUTSIZE_MAX stands for no limit and is passed on as it is; a real limit grows, so
        // 100 with 5 pixels on each side becomes 110.
        const QSize max = inner().maximumSize();
        return {max.width() >= QLAYOUTSIZE_MAX ? QLAYOUTSIZE_MAX : max.width() + horizontal(),
                max.height() >= QLAYOUTSIZE_MAX ? QLAYOUTSIZE_MAX : max.height() + vertical()};
    }
    bool hasHeightForWidth() const override { return inner().hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        // The widget is asked about the width left inside the padding. A negative answer means
        // that no height depends on the width, and adding padding could turn -1 into a real height
        // such as 9.
        const int height = inner().heightForWidth(width - horizontal());
        return height < 0 ? height : height + vertical();
    }
    void setGeometry(const QRect& rect) override { inner().setGeometry(rect.marginsRemoved(padding_)); }
    QRect geometry() const override { return inner().geometry().marginsAdded(padding_); }
    void invalidate() override { inner().invalidate(); }

private:
    // The grid sets the sticky sides on this item; the inner item applies them.
    QWidgetItem& inner() const {
        // Copied at each use because the grid may change the alignment at any time. The const size
        // queries come through here too, which is why inner_ is mutable.
        inner_.setAlignment(alignment());
        return inner_;
    }
    int horizontal() const { return padding_.left() + padding_.right(); }
    int vertical() const { return padding_.top() + padding_.bottom(); }
    // A hidden widget's item is empty and gets no padding, so it leaves no gap.
    QSize grow(QSize size) const { return isEmpty() ? size : size + QSize(horizontal(), vertical()); }

    mutable QWidgetItem inner_;
    QMargins padding_;
};

}  // namespace

void place_in_grid(QGridLayout& grid, QWidget& widget, const grid_cell& cell) {
    const QMargins padding(cell.pad_x, cell.pad_y, cell.pad_x, cell.pad_y);
    grid.addItem(new padded_widget_item(&widget, padding), cell.row, cell.column, cell.row_span, cell.column_span,
                 cell.sticky);
}

void give_spare_room(QGridLayout& grid, QWidget& widget, int row, int spare_column) {
    // The natural widths, as the grid shares them out.
    grid.setGeometry(QRect(QPoint(0, 0), grid.sizeHint()));
    // The widths are fixed before the widget's span changes, while they still include its share.
    for (int column = 0; column < spare_column; ++column) {
        grid.setColumnMinimumWidth(column, grid.cellRect(row, column).width());
    }
    const int index = grid.indexOf(&widget);
    // Read before the item is taken out, since addItem sets the alignment it is given and its
    // default would clear the sticky sides.
    const Qt::Alignment sticky = grid.itemAt(index)->alignment();
    // takeAt hands over the item without deleting it, and addItem gives it back to the grid with
    // its padding intact.
    QLayoutItem* item = grid.takeAt(index);
    grid.addItem(item, row, 0, 1, spare_column + 1, sticky);
    grid.setColumnStretch(spare_column, 1);
    grid.setRowStretch(row, 1);
}

QMargins grid_padding(const QGridLayout& grid, const QWidget& widget) {
    const int index = grid.indexOf(&widget);
    if (index < 0) return {};
    // A widget added to the grid by other means has a different kind of item, and so no padding.
    const auto* item = dynamic_cast<const padded_widget_item*>(grid.itemAt(index));
    return item ? item->padding() : QMargins();
}

}  // namespace velloquin
