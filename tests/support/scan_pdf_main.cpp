// velloquin-scan-pdf IN.pdf OUT.pdf [DPI]: writes an image-only copy of
// IN.pdf, every page drawn in grey at DPI (default 300) with no text layer
// left, for manual runs and the OCR benchmarks (scripts/make-scanned-paper.sh).

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/page_scans.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: velloquin-scan-pdf IN.pdf OUT.pdf [DPI]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream pdf;
    pdf << in.rdbuf();
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        const std::string scanned = velloquin::testing::scanned_copy(pdf.str(), argc == 4 ? std::stod(argv[3]) : 300);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << scanned;
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
