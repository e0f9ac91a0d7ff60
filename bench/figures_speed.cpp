// figures_speed: the time of the figures check on a 1000-page paper and a
// 1200-word essay (bench/figures_corpus).
//
//   figures_speed [--pages N] [--runs R] [--paper-text FILE]
//
// The paper is made up (bench/figures_corpus: dense pages, a third of them
// with two columns side by side, tables), or with --paper-text the text of
// a real PDF, pages separated by form feeds as pdftotext writes them:
//
//   paper_source --pages 1000 | groff -k -t -ms -Tpdf -P-e > p.pdf
//   pdftotext p.pdf p.txt && figures_speed --paper-text p.txt
//
// Indexing the paper's figures happens once per run, as soon as its text is
// read; checking happens when the essay is finished. Both are timed, as the
// median of R runs of wall time and of CPU time in this process.

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_check.h"
#include "figures_corpus.h"

namespace {

using clock_type = std::chrono::steady_clock;

double median_ms(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Medians of wall time and of this thread's CPU time (steadier on a busy machine).
struct timing {
    double wall_ms;
    double cpu_ms;
};

template <typename Work>
timing time_ms(int runs, Work work) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = clock_type::now();
        const double cpu_start = thread_cpu_ms();
        work();
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    return {median_ms(wall), median_ms(cpu)};
}

// The pages of `path`, split at form feeds.
std::vector<std::string> pages_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t feed = text.find('\f'); feed != std::string::npos; feed = text.find('\f', start)) {
        pages.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    if (start < text.size()) pages.push_back(text.substr(start));
    return pages;
}

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 1000;
    int runs = 11;
    std::string paper_text;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--pages") pages = std::atoi(argv[i + 1]);
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--paper-text") paper_text = argv[i + 1];
    }
    figures_bench::sample_shape shape;
    shape.pages = pages;
    shape.figures_per_page = 25;
    shape.quotes = 40;
    shape.essay_words = 1200;
    figures_bench::figures_sample sample = figures_bench::make_sample(7, shape);
    if (!paper_text.empty()) sample.pages = pages_of_file(paper_text);
    pages = static_cast<int>(sample.pages.size());
    const std::vector<std::string_view> views(sample.pages.begin(), sample.pages.end());
    std::size_t bytes = 0;
    for (const auto& page : sample.pages) bytes += page.size();

    velloquin::paper_figures index;
    const timing indexing = time_ms(runs, [&] { index = velloquin::paper_figures(views); });
    std::vector<velloquin::checked_figure> checked;
    const timing checking = time_ms(runs * 20, [&] { checked = velloquin::check_figures(sample.essay, index); });
    std::printf("paper: %d pages, %.1f MB of text, %zu figures indexed\n", pages, static_cast<double>(bytes) / 1e6,
                index.size());
    std::printf("essay: %zu words, %zu figures\n", word_count(sample.essay), checked.size());
    std::printf("index the paper once: %7.2f ms wall, %7.2f ms CPU (medians of %d)\n", indexing.wall_ms,
                indexing.cpu_ms, runs);
    std::printf("check the essay:      %7.3f ms wall, %7.3f ms CPU (medians of %d)\n", checking.wall_ms,
                checking.cpu_ms, runs * 20);
    return 0;
}
