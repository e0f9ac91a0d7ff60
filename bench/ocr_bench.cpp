// ocr_bench: the inputs of bench/ocr.sh.
//
//   ocr_bench papers TEXT.txt OUT_DIR
//       writes OUT_DIR/text-10.pdf (10 pages of TEXT's words, 400 a page,
//       from the start again when they run out) and image-only copies of
//       10 and 50 such pages at 300 dpi: scanned-10.pdf, scanned-50.pdf.
//   ocr_bench render PAPER.pdf OUT_DIR
//       writes each page as OUT_DIR/page-NNN.pgm, drawn exactly as the
//       reader draws a page for OCR (draw_page_for_ocr), so that the
//       tesseract command reads the same pixels the program does.

#include <poppler-document.h>
#include <poppler-page.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/page_image.h"
#include "support/page_scans.h"
#include "support/pdf_maker.h"

namespace {

constexpr std::size_t words_per_page = 400;

// A file that cannot be opened reads as an empty string; papers then stops at the word check in
// pages_of.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream buffers, so a failed write may show only at the flush; a failed open has already
    // set the fail state and is caught here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Cuts the text at whitespace and deals the words out in order, with one position running on
// across the pages. With 1000 words, the third page takes words 800 to 999 and then 0 to 199. An
// empty text has to be refused first, since the position is taken modulo the word count.
std::vector<std::string> pages_of(const std::string& text, std::size_t count) {
    std::istringstream in(text);
    const std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    if (words.empty()) throw std::runtime_error("no words in the text");
    std::vector<std::string> pages(count);
    std::size_t next = 0;
    for (std::string& page : pages) {
        for (std::size_t i = 0; i < words_per_page; ++i, next = (next + 1) % words.size()) {
            // Twelve words a line: nothing before the first word, a line break before words 12, 24
            // and so on, a blank otherwise. 400 words give 34 lines, the last with 4 words.
            page += (i == 0 ? "" : i % 12 == 0 ? "\n" : " ") + words[next];
        }
    }
    return pages;
}

int papers(const std::string& text_path, const std::string& out_dir) {
    const std::string text = read_file(text_path);
    // Both 10-page files are made from these bytes, so they show the same words.
    const std::string ten = velloquin::testing::make_pdf(pages_of(text, 10));
    write_file(out_dir + "/text-10.pdf", ten);
    write_file(out_dir + "/scanned-10.pdf", velloquin::testing::scanned_copy(ten));
    write_file(out_dir + "/scanned-50.pdf",
               velloquin::testing::scanned_copy(velloquin::testing::make_pdf(pages_of(text, 50))));
    return 0;
}

int render(const std::string& paper, const std::string& out_dir) {
    const std::string bytes = read_file(paper);
    // The document reads from `bytes` without copying them, so `bytes` is declared first and
    // outlives it.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document) throw std::runtime_error("cannot open " + paper);
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        const velloquin::page_image image = velloquin::draw_page_for_ocr(*page);
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.pgm", index + 1);
        std::string pgm =
            "P5\n" + std::to_string(image.pixels.width()) + " " + std::to_string(image.pixels.height()) + "\n255\n";
        // PGM rows follow each other without padding, while bytes_per_row may exceed the width, so
        // each row is copied on its own: its first width bytes, one per pixel.
        for (int row = 0; row < image.pixels.height(); ++row) {
            pgm.append(image.pixels.const_data() + static_cast<std::ptrdiff_t>(row) * image.pixels.bytes_per_row(),
                       static_cast<std::size_t>(image.pixels.width()));
        }
        write_file(out_dir + name, pgm);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "papers") return papers(argv[2], argv[3]);
        if (argc == 4 && std::string(argv[1]) == "render") return render(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::cerr << "ocr_bench: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "usage: ocr_bench papers TEXT.txt OUT_DIR\n       ocr_bench render PAPER.pdf OUT_DIR\n";
    return 2;
}
