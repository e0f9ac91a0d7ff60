#pragma once
// Placing a widget in a grid cell span with outer padding and sticky sides.

#include <QGridLayout>
#include <QWidget>

namespace velloquin {

struct grid_cell {
    int row = 0;
    int column = 0;
    int row_span = 1;
    int column_span = 1;
    int pad_x = 0;  // outer padding left and right, in pixels
    int pad_y = 0;  // outer padding above and below, in pixels
    // The sides the widget sticks to; Qt::AlignCenter (no side) centres it in
    // its span at its natural size.
    Qt::Alignment sticky = Qt::AlignCenter;
};

// Adds `widget` (already a child of the grid's widget) to `grid` at `cell`.
// The padding lies outside the widget: it counts towards the cell's size but
// the widget never covers it.
void place_in_grid(QGridLayout& grid, QWidget& widget, const grid_cell& cell);

// Makes `widget` (placed with place_in_grid in `row`, from column 0 to
// `spare_column` - 1) the one that takes the room beyond the grid's natural
// size: it then spans `spare_column` too, an empty column that takes all the
// extra width, and its row takes all the extra height. Every other column
// keeps the width it has at the natural size (also the share of `widget`'s
// width it got), so the grid's natural size and every other widget's place
// stay as they were.
void give_spare_room(QGridLayout& grid, QWidget& widget, int row, int spare_column);

// The padding `place_in_grid` gave `widget` (zero margins if none).
QMargins grid_padding(const QGridLayout& grid, const QWidget& widget);

}  // namespace velloquin
