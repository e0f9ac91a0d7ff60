#pragma once
// Text from outside (a file name, the service's words, an error) as the
// window shows it in a label or its status line: one line, with nothing in
// it that could reorder or hide what is shown (base/terminal_text.h).

#include <QString>

#include <string_view>

#include "base/terminal_text.h"

namespace velloquin {

inline QString shown_line(std::string_view text) { return QString::fromStdString(escaped_for_line(text)); }

}  // namespace velloquin
