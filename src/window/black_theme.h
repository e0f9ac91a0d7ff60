#pragma once
// The dark "black" theme for everything the window's own styles leave open
// (dialogs, scroll bars, menus, tool tips).

#include <QApplication>

namespace velloquin {

// Fusion style with a palette of near-black greys and light text.
void apply_black_theme(QApplication& application);

}  // namespace velloquin
