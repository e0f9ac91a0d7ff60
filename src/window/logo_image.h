#pragma once
// The logo shown in the window: logo.png scaled to exactly 200 by 100 pixels.

#include <QImage>
#include <stdexcept>
#include <string>

namespace velloquin {

inline constexpr int logo_width = 200;
inline constexpr int logo_height = 100;

// A logo that is missing or cannot be decoded; the message names the path.
struct logo_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes the image at `path` and scales it to 200x100 with smooth
// (antialiased) filtering, not keeping its aspect ratio. Throws logo_error.
QImage load_logo_image(const std::string& path);

}  // namespace velloquin
