#pragma once
// The window's colours and the named widget styles, as Qt style sheets.

#include <QLabel>
#include <QString>

namespace velloquin {

namespace colour {
inline constexpr const char* background = "#2b2b2b";  // the window's background_color
inline constexpr const char* green = "#00FF00";
inline constexpr const char* gray = "#BEBEBE";
inline constexpr const char* blue = "#0000FF";
inline constexpr const char* aqua = "#00FFFF";
inline constexpr const char* black = "#000000";
inline constexpr const char* papayawhip = "#FFEFD5";
inline constexpr const char* text_area = "#3c3f41";
inline constexpr const char* charcoal = "#36454F";   // load and save-as buttons
inline constexpr const char* summarize = "#38a638";  // the summarize button
// On the window's background: an error 5.8:1, a warning 9.2:1 (WCAG AA
// asks 4.5:1 for text).
inline constexpr const char* error = "#FF8080";
inline constexpr const char* warning = "#FFC94D";
}  // namespace colour

// The tones a label takes through its "tone" property: "error" and
// "warning" in their colours; any other tone keeps the label's own colour.
inline constexpr const char* tone_property = "tone";
inline constexpr const char* error_tone = "error";
inline constexpr const char* warning_tone = "warning";
QString toned_label_style();

// `label` wears the colour of `tone` ("" for its own) from now on.
void set_tone(QLabel& label, const char* tone);

// `widget` matched again against the style sheets' property selectors,
// after one of its properties changed.
void repolish(QWidget& widget);

// custom.Horizontal.TProgressbar: green bar, gray trough, blue borders.
QString progress_bar_style();

// load.TButton and save_as.TButton: charcoal background, aqua text, centred.
QString file_button_style();

// Summarize.TButton: green background, black text, centred.
QString summarize_button_style();

// A plain label on the window's background in the given foreground colour.
QString plain_label_style(const char* foreground);

// The summary area: papayawhip on #3c3f41 with an inner padding of 5 pixels.
QString summary_output_style();

// `style` (one of the above, written for every widget of type `type`)
// narrowed to the widget named `name`: "QLabel { ... }" becomes
// "QLabel#status_label { ... }", sub-controls and states included. The
// window sets all of its named styles at once this way, on its root: one
// style sheet parsed and applied once instead of one per widget.
QString worn_by(const QString& style, const char* type, const char* name);

}  // namespace velloquin
