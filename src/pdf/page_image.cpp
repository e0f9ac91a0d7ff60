/*
 * Draws a page in grey at a resolution chosen from its size, and tells whether the drawing is one
 * flat shade. The size is bounded before poppler allocates any pixels.
 */
#include "pdf/page_image.h"

#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velloquin {
namespace {

constexpr double points_per_inch = 72;

// The highest resolution up to 300 dpi at which a page of `width` x `height`
// points stays within the pixel bounds; 0 when that is below 70 dpi.
double resolution_for(double width, double height) {
    // Written as negations so that NaN is refused too.
    if (!(width > 0) || !(height > 0)) return 0;
    const double width_inches = width / points_per_inch;
    const double height_inches = height / points_per_inch;
    // Pixels grow with the square of the resolution, hence the root. A page of 40 x 40 inches
    // gives sqrt(36e6 / 1600) = 150 dpi, below the 409 its sides allow.
    const double resolution = std::min({ocr_resolution, std::sqrt(ocr_most_pixels / (width_inches * height_inches)),
                                        ocr_longest_side / width_inches, ocr_longest_side / height_inches});
    // Rounding down stays within the bounds and makes the stored int exactly the resolution drawn.
    return resolution >= ocr_lowest_resolution ? std::floor(resolution) : 0;
}

}  // namespace

page_image draw_page_for_ocr(const poppler::page& page) {
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double resolution = resolution_for(std::abs(box.width()), std::abs(box.height()));
    if (resolution == 0) return {};
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    page_image image{renderer.render_page(&page, resolution, resolution), static_cast<int>(resolution)};
    // Later steps read one byte per pixel, so another format is dropped.
    if (image.pixels.is_valid() && image.pixels.format() != poppler::image::format_gray8) return {};
    return image;
}

bool is_blank(const page_image& image) {
    const poppler::image& pixels = image.pixels;
    if (!pixels.is_valid() || pixels.width() <= 0 || pixels.height() <= 0) return true;
    const char* const first = pixels.const_data();
    for (int row = 0; row < pixels.height(); ++row) {
        const char* const line = first + static_cast<std::ptrdiff_t>(row) * pixels.bytes_per_row();
        // Only the row's width is compared, leaving out padding bytes.
        if (std::any_of(line, line + pixels.width(), [&](char pixel) { return pixel != *first; })) return false;
    }
    return true;
}

}  // namespace velloquin
