/*
 * Gives the application one dark look: a palette built by hand, set together with the Fusion
 * style, which draws its widgets from palette colours.
 */
#include "window/black_theme.h"

#include <QPalette>
#include <QStyleFactory>

namespace velloquin {

namespace {

QPalette black_palette() {
    const QColor window(0x42, 0x42, 0x42);
    const QColor base(0x2f, 0x2f, 0x2f);
    const QColor alternate(0x38, 0x38, 0x38);
    const QColor text(0xee, 0xee, 0xee);
    const QColor dimmed(0x80, 0x80, 0x80);
    const QColor highlight(0x4a, 0x69, 0x84);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x55, 0x55));
    // The bevel shades run from light to dark around the button's 0x42: 0x5a and 0x4e above it,
    // 0x30, 0x20 and 0x10 below. Styles draw raised and sunken edges with them, so keep that order
    // when changing the button colour.
    palette.setColor(QPalette::Light, QColor(0x5a, 0x5a, 0x5a));
    palette.setColor(QPalette::Midlight, QColor(0x4e, 0x4e, 0x4e));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x00, 0xff, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0x7f, 0xbf, 0xff));
    // The calls above name no colour group and so fill Active, Inactive and Disabled alike. The
    // disabled shades must come after them or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, dimmed);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return palette;
}

}  // namespace

void apply_black_theme(QApplication& application) {
    // A null result leaves the current style in place. The palette is set last because changing
    // the style can reset it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) application.setStyle(fusion);
    application.setPalette(black_palette());
}

}  // namespace velloquin
