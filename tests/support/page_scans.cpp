/*
 * Turns PDF pages into grey images by rendering them with poppler. Text is first made into a
 * one-page PDF and drawn from there; a whole PDF is drawn page by page, in order, and the images
 * are packed into a new PDF. Both ways share the same opening and drawing steps, which throw when
 * poppler fails.
 */
#include "support/page_scans.h"

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace velloquin::testing {
namespace {

scanned_page draw(const poppler::page& page, double resolution) {
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(&page, resolution, resolution);
    if (!image.is_valid()) throw std::runtime_error("poppler could not draw the page");
    scanned_page scan;
    scan.width = image.width();
    scan.height = image.height();
    for (int row = 0; row < image.height(); ++row) {
        // Rows in poppler's image may be padded, so each is found by bytes_per_row but only width
        // bytes are copied. That leaves width * height bytes without gaps, one per pixel.
        scan.pixels.append(image.const_data() + static_cast<std::ptrdiff_t>(row) * image.bytes_per_row(),
                           static_cast<std::size_t>(image.width()));
    }
    const poppler::rectf box = page.page_rect();
    scan.page_width = box.width();
    scan.page_height = box.height();
    return scan;
}

std::unique_ptr<poppler::document> open(std::string_view pdf) {
    // The document refers to the caller's bytes without copying them, so they must outlive it;
    // scan_of_text keeps its PDF in a local variable for this.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!document) throw std::runtime_error("poppler could not open the PDF");
    return document;
}

}  // namespace

scanned_page scan_of_text(const std::string& text, double resolution) {
    const std::string pdf = make_pdf({text});
    const auto document = open(pdf);
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    return draw(*page, resolution);
}

std::string scanned_copy(std::string_view pdf, double resolution) {
    const auto document = open(pdf);
    std::vector<pdf_page> pages;
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        pages.emplace_back(draw(*page, resolution));
    }
    return make_mixed_pdf(pages);
}

}  // namespace velloquin::testing
