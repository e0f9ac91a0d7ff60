#pragma once
// A page drawn in grey for OCR, its size bounded whatever the page claims.

#include <poppler-image.h>

namespace poppler {
class page;
}

namespace velloquin {

inline constexpr double ocr_resolution = 300;        // dots per inch
inline constexpr double ocr_lowest_resolution = 70;  // below it, text is too small to read
inline constexpr double ocr_most_pixels = 36e6;      // e.g. an A3 page at 300 dpi (17 million) fits
inline constexpr double ocr_longest_side = 16384;    // pixels

struct page_image {
    poppler::image pixels;  // 8-bit grey; not valid when the page was not drawn
    int resolution = 0;     // dots per inch
};

// The page drawn in 8-bit grey at 300 dpi, or at the lower resolution that
// keeps it within ocr_most_pixels and ocr_longest_side. A page that would
// need less than 70 dpi for that (a hostile or poster-sized page), or that
// poppler cannot draw, gives no image.
page_image draw_page_for_ocr(const poppler::page& page);

// True when every pixel of `image` has the same shade: nothing to read.
bool is_blank(const page_image& image);

}  // namespace velloquin
