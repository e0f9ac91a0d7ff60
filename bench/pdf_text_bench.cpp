// pdf_text_bench: the program's PDF text extraction as a process of its own,
// to be timed beside pdftotext, and the page-range experiment.
//
//   pdf_text_bench extract PAPER.pdf OUT.txt
//       read_pdf_text(PAPER.pdf), text written to OUT.txt (as pdftotext does).
//   pdf_text_bench page-ranges PAPER.pdf [THREADS [RUNS]]
//       times read_pdf_text against page ranges on THREADS threads (one
//       poppler document each), RUNS times each, alternating, and prints
//       "pages=N sequential_s=S parallel_s=P identical=yes|no" (medians).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "page_range_text.h"
#include "pdf_text.h"
#include "pipeline_error.h"

namespace {

int usage() {
    std::cerr << "usage: pdf_text_bench extract PAPER.pdf OUT.txt\n"
                 "       pdf_text_bench page-ranges PAPER.pdf [THREADS [RUNS]]\n";
    return 2;
}

int extract(const std::string& paper, const std::string& output) {
    const velloquin::pdf_text_result result = velloquin::read_pdf_text(paper);
    std::ofstream out(output, std::ios::binary);
    out << result.text;
    return out ? 0 : 1;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Function>
double seconds(Function function) {
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int page_ranges(const std::string& paper, int threads, int runs) {
    std::vector<double> sequential;
    std::vector<double> parallel;
    velloquin::pdf_text_result reference;
    std::string ranged;
    bool identical = true;
    for (int run = 0; run < runs; ++run) {
        // Both include reading the file, as a run does.
        sequential.push_back(seconds([&] { reference = velloquin::read_pdf_text(paper); }));
        parallel.push_back(seconds([&] { ranged = velloquin::bench::page_range_text(read_file(paper), threads); }));
        identical = identical && ranged == reference.text;
    }
    std::printf("pages=%d sequential_s=%.4f parallel_s=%.4f identical=%s\n", reference.page_count,
                median(sequential), median(parallel), identical ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "extract") return extract(args[1], args[2]);
        if (args.size() >= 2 && args.size() <= 4 && args[0] == "page-ranges") {
            const int threads = args.size() > 2 ? std::atoi(args[2].c_str()) : 2;
            const int runs = args.size() > 3 ? std::atoi(args[3].c_str()) : 3;
            if (threads < 1 || runs < 1) return usage();
            return page_ranges(args[1], threads, runs);
        }
    } catch (const std::exception& error) {
        std::cerr << "pdf_text_bench: " << error.what() << "\n";
        return 1;
    }
    return usage();
}
