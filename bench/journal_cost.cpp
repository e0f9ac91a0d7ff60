// journal_cost: what the journal adds to one run, in-process and apart from
// the service and the PDF reader: begin a run on PAPER (hash its bytes, open
// or create the file), look its text up and record it (a 31-page paper's
// size), record N answers of the sizes a 31-page run sends and receives,
// record the essay, close. Prints the median over the repetitions,
// for bench/journal_bench.sh:
//
//   journal_cost --paper PAPER --folder DIR [--answers 16] [--repeat 21]
//   -> fresh_ms=3.1 existing_ms=1.2
//
// fresh: a new journal file each time; existing: one file that grows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/journal.h"

namespace {

using clock_type = std::chrono::steady_clock;

double one_run(velloquin::journal& journal, const std::string& paper, int answers, int round) {
    const std::string body(9000, 'b');    // a chunk request of about 1400 words
    const std::string summary(800, 's');  // a summary of about 120 words
    const std::string essay(3500, 'e');   // an essay of about 500 words
    const std::string text(140000, 't');  // a 31-page paper's text
    const std::string reading = "velloquin; ocr eng";
    const auto start = clock_type::now();
    {
        const auto record =
            journal.begin_run(paper, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        if (!record) return -1;
        (void)record->stored_text(reading);
        record->record_text(reading, {text, 31, 0, 0});
        for (int i = 0; i < answers; ++i) {
            const std::string this_body = std::to_string(round) + "/" + std::to_string(i) + body;
            (void)record->stored_answer("http://127.0.0.1:1/v1/chat/completions", this_body);
            record->record_answer({"http://127.0.0.1:1/v1/chat/completions", this_body, "m", summary, {100, 30, true}});
        }
        record->record_essay({essay, "m", "m"});
    }
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string paper, folder;
    int answers = 16, repeat = 21;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--paper") == 0)
            paper = argv[i + 1];
        else if (std::strcmp(argv[i], "--folder") == 0)
            folder = argv[i + 1];
        else if (std::strcmp(argv[i], "--answers") == 0)
            answers = std::stoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::stoi(argv[i + 1]);
    }
    if (paper.empty() || folder.empty()) {
        std::fprintf(stderr, "usage: journal_cost --paper PAPER --folder DIR [--answers N] [--repeat N]\n");
        return 2;
    }
    std::vector<double> fresh, existing;
    velloquin::journal grown(folder + "/existing.sqlite3");
    for (int round = 0; round < repeat; ++round) {
        std::filesystem::remove_all(folder + "/fresh");
        velloquin::journal journal(folder + "/fresh/journal.sqlite3");
        fresh.push_back(one_run(journal, paper, answers, round));
        existing.push_back(one_run(grown, paper, answers, round));
    }
    std::printf("fresh_ms=%.2f existing_ms=%.2f\n", median(fresh), median(existing));
    return 0;
}
