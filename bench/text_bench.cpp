// Words, chunks and cleaning on a 10 MB text: the program's functions beside
// the naive per-character versions, in bytes per second.
//
// Before timing anything it checks that both give the same results on the
// text, so a fast but wrong version cannot pass unnoticed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "naive_text_preparation.h"
#include "sample_text.h"
#include "text/text_preparation.h"

namespace {

// 10 * 1024 * 1024 is 10,485,760 bytes. The generator only promises about this many, so the
// throughput below is computed from the real length of the text.
constexpr std::size_t text_size = 10 * 1024 * 1024;
constexpr std::size_t chunk_words = 1400;

// Built on the first call and kept until exit, so every benchmark and its naive version read the
// same text. The comparison in main makes that first call, which keeps generation out of the timed
// loops.
const std::string& sample() {
    static const std::string text = velloquin::bench::make_sample_text(text_size);
    return text;
}

template <typename Function>
void run_over_sample(benchmark::State& state, Function function) {
    const std::string& text = sample();
    for (auto _ : state) {
        // The result lives inside the loop body, so freeing it, such as the chunks of a split,
        // counts towards the measured time.
        auto result = function(text);
        // Nothing else reads the result; without this the compiler could drop the work being
        // timed.
        benchmark::DoNotOptimize(result);
    }
    // The product is taken in 64 bits: at 10,485,760 bytes a pass, 205 iterations already exceed
    // the range of a signed 32-bit integer.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The wrappers bear the names of the functions they time, so the calls inside need their
// velloquin:: qualification; a bare name would find the wrapper.
void split_text_into_chunks(benchmark::State& state) {
    run_over_sample(state, [](const std::string& t) { return velloquin::split_text_into_chunks(t, chunk_words); });
}
void count_words(benchmark::State& state) {
    run_over_sample(state, [](const std::string& t) { return velloquin::count_words(t); });
}
void clean_text(benchmark::State& state) {
    run_over_sample(state, [](const std::string& t) { return velloquin::clean_text(t); });
}
void naive_split_text_into_chunks(benchmark::State& state) {
    run_over_sample(
        state, [](const std::string& t) { return velloquin::bench::naive_split_text_into_chunks(t, chunk_words); });
}
void naive_count_words(benchmark::State& state) {
    run_over_sample(state, [](const std::string& t) { return velloquin::bench::naive_count_words(t); });
}
void naive_clean_text(benchmark::State& state) {
    run_over_sample(state, [](const std::string& t) { return velloquin::bench::naive_clean_text(t); });
}

BENCHMARK(split_text_into_chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(naive_split_text_into_chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(count_words)->Unit(benchmark::kMillisecond);
BENCHMARK(naive_count_words)->Unit(benchmark::kMillisecond);
BENCHMARK(clean_text)->Unit(benchmark::kMillisecond);
BENCHMARK(naive_clean_text)->Unit(benchmark::kMillisecond);

// Names the first function whose result differs from its naive version, or "".
const char* first_mismatch() {
    const std::string& text = sample();
    if (velloquin::split_text_into_chunks(text, chunk_words) !=
        velloquin::bench::naive_split_text_into_chunks(text, chunk_words))
        return "split_text_into_chunks";
    if (velloquin::count_words(text) != velloquin::bench::naive_count_words(text)) return "count_words";
    if (velloquin::clean_text(text) != velloquin::bench::naive_clean_text(text)) return "clean_text";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the library's own flags out of argv, so whatever the next check finds left
    // over is a mistyped or unsupported argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (const std::string mismatch = first_mismatch(); !mismatch.empty()) {
        std::fprintf(stderr, "text_bench: %s differs from its naive version on the sample text\n", mismatch.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
