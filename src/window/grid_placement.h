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

// The padding `place_in_grid` gave `widget` (zero margins if none).
QMargins grid_padding(const QGridLayout& grid, const QWidget& widget);

}  // namespace velloquin
