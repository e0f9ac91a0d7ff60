// pdf_text_bench: the program's PDF text extraction as a process of its own,
// to be timed beside pdftotext, and the page-range experiment.
//
//   pdf_text_bench extract PAPER.pdf OUT.txt
//       read_pdf_text(PAPER.pdf), text written to OUT.txt (as pdftotext does).
//   pdf_text_bench page-ranges PAPER.pdf [THREADS [RUNS]]
//       times one page range on one thread against page ranges on THREADS threads (one
//       poppler document each), RUNS times each, alternating, and prints
//       "pages=N sequential_s=S parallel_s=P sequential_cpu_s=C parallel_cpu_s=D
//       longest_thread_cpu_s=L identical=yes|no" (medians; C and D are CPU
//       time of the whole process, L that of the busiest thread, i.e. the
//       wall time with a free core per thread).
//   pdf_text_bench chunks PAPER.pdf
//       prints the number of 1400-word chunks a run makes of the paper.

#include <sys/resource.h>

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
#include "pdf/pdf_text.h"
#include "text/text_preparation.h"

namespace {

int usage() {
    std::cerr << "usage: pdf_text_bench extract PAPER.pdf OUT.txt\n"
                 "       pdf_text_bench page-ranges PAPER.pdf [THREADS [RUNS]]\n"
                 "       pdf_text_bench chunks PAPER.pdf\n";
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

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct timing {
    double wall = 0;
    double cpu = 0;
};

template <typename Function>
timing measure(Function function) {
    const double cpu_start = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    function();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            process_cpu_seconds() - cpu_start};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int page_ranges(const std::string& paper, int threads, int runs) {
    std::vector<double> sequential, parallel, sequential_cpu, parallel_cpu, longest_thread;
    velloquin::pdf_text_result reference;
    velloquin::bench::page_range_result ranged;
    bool identical = true;
    // What the program gives, for the identity check; read_pdf_text itself
    // already splits long documents, so the timed baseline is one range.
    reference = velloquin::read_pdf_text(paper);
    velloquin::bench::page_range_result single;
    for (int run = 0; run < runs; ++run) {
        // Both include reading the file, as a run does.
        const timing one = measure([&] { single = velloquin::bench::page_range_text(read_file(paper), 1); });
        const timing many = measure([&] { ranged = velloquin::bench::page_range_text(read_file(paper), threads); });
        sequential.push_back(one.wall);
        sequential_cpu.push_back(one.cpu);
        parallel.push_back(many.wall);
        parallel_cpu.push_back(many.cpu);
        longest_thread.push_back(ranged.longest_thread_cpu_seconds);
        identical = identical && ranged.text == reference.text && single.text == reference.text;
    }
    std::printf(
        "pages=%d sequential_s=%.4f parallel_s=%.4f sequential_cpu_s=%.4f parallel_cpu_s=%.4f "
        "longest_thread_cpu_s=%.4f identical=%s\n",
        reference.page_count, median(sequential), median(parallel), median(sequential_cpu), median(parallel_cpu),
        median(longest_thread), identical ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "extract") return extract(args[1], args[2]);
        if (args.size() == 2 && args[0] == "chunks") {
            constexpr std::size_t chunk_words = 1400;
            const std::string text = velloquin::read_pdf_text(args[1]).text;
            std::printf("%zu\n", velloquin::split_text_into_chunks(text, chunk_words).size());
            return 0;
        }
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
