/*
 * Builds the window's style sheet text by filling colours into templates, and changes the tone of
 * labels while the program runs. The functions that return a QString touch no widget: their text
 * takes effect once it is set on one, if need be narrowed by worn_by first. toned_label_style and
 * set_tone belong together, as the first writes selectors on the property that the second sets.
 */
#include "window/window_styles.h"

#include <QStyle>

namespace velloquin {

namespace {

// Every button: the given background and foreground (aqua unless a style says
// otherwise), text centred, a visible focus ring for keyboard users and a
// dimmed look while a run holds the buttons.
QString button_style(const char* background, const char* foreground) {
    // %2 stands in two rules and one argument fills both. The rules for the states weigh the same,
    // so the later one wins: a button with both focus and hover gets the white border.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; text-align: center;"
               " border: 1px solid #1a1a1a; border-radius: 3px; padding: 5px 18px; }"
               "QPushButton:hover { border-color: #8a8a8a; }"
               "QPushButton:focus { border: 1px solid #FFFFFF; }"
               "QPushButton:pressed { background-color: #202020; color: %2; }"
               "QPushButton:disabled { background-color: #3a3a3a; color: #808080; }")
        .arg(QLatin1String(background), QLatin1String(foreground));
}

}  // namespace

QString progress_bar_style() {
    return QStringLiteral(
               "QProgressBar { background-color: %1; border: 1px solid %2; border-radius: 0px; }"
               "QProgressBar::chunk { background-color: %3; }")
        .arg(QLatin1String(colour::gray), QLatin1String(colour::blue), QLatin1String(colour::green));
}

QString file_button_style() { return button_style(colour::charcoal, colour::aqua); }

QString summarize_button_style() { return button_style(colour::summarize, colour::black); }

QString plain_label_style(const char* foreground) {
    return QStringLiteral("QLabel { background-color: %1; color: %2; }")
        .arg(QLatin1String(colour::background), QLatin1String(foreground));
}

QString toned_label_style() {
    // With the error tone the first rule reads QLabel[tone="error"] { color: #FF8080; }. A label
    // with another tone matches neither rule.
    return QStringLiteral("QLabel[%1=\"%2\"] { color: %3; } QLabel[%1=\"%4\"] { color: %5; }")
        .arg(QLatin1String(tone_property), QLatin1String(error_tone), QLatin1String(colour::error),
             QLatin1String(warning_tone), QLatin1String(colour::warning));
}

void set_tone(QLabel& label, const char* tone) {
    // A label that never had a tone reads as "", so setting "" on it ends here too and spares the
    // repolish.
    if (label.property(tone_property).toString() == QLatin1String(tone)) return;
    label.setProperty(tone_property, QLatin1String(tone));
    // Setting the property alone would leave the old colour on the label.
    repolish(label);
}

// A style sheet's property selectors are matched when the widget is polished.
void repolish(QWidget& widget) {
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
}

QString summary_output_style() {
    return QStringLiteral(
               "QPlainTextEdit { background-color: %1; color: %2; border: 1px solid #1e1e1e;"
               " padding: 5px; selection-background-color: #4a6984; selection-color: #FFFFFF; }")
        .arg(QLatin1String(colour::text_area), QLatin1String(colour::papayawhip));
}

QString worn_by(const QString& style, const char* type, const char* name) {
    QString narrowed = style;
    // Replaces each occurrence of `type`, so "QPushButton:hover" becomes "QPushButton#name:hover".
    // `type` must therefore stand only in selectors, and a style already narrowed would get a
    // second name.
    return narrowed.replace(QLatin1String(type), QLatin1String(type) + QLatin1Char('#') + QLatin1String(name));
}

}  // namespace velloquin
