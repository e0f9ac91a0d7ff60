// figures_quality: how well the figures check tells invented figures from
// stated ones, on made-up papers with known figures (bench/figures_corpus).
//
//   figures_quality [--papers N] [--seed S]
//
// Prints Markdown tables: for each form the paper writes a figure in, each
// page layout and each way the essay quotes it, how many stated figures the
// check flags "not found" (should be at most 2 %) and how many invented ones
// it flags (should be at least 97 %); then figures the finder missed in the
// essay or took from its non-figures (GPT-4, Table 3, [12], 3 groups, 2019).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_check.h"
#include "figures_corpus.h"

namespace {

using namespace figures_bench;

// Stated figures are the exact, rounded and converted quotations, and invented ones are counted
// apart, so each share has its own base. The converted pair is a subset of the stated figures, not
// a third group.
struct tally {
    int stated = 0;
    int stated_flagged = 0;
    int invented = 0;
    int invented_flagged = 0;
    int converted = 0;
    int marked_converted = 0;

    // Adds one checked figure. The comparisons are added as 0 or 1, so a flagged figure raises
    // both its base and its flagged count.
    void count(quotation how, velloquin::figure_status status) {
        const bool flagged = status == velloquin::figure_status::not_found;
        if (how == quotation::invented) {
            ++invented;
            invented_flagged += flagged;
            return;
        }
        ++stated;
        stated_flagged += flagged;
        // A converted quotation was already counted as stated above. One that the check reports as
        // not found therefore raises stated_flagged and leaves marked_converted alone.
        if (how == quotation::converted) {
            ++converted;
            marked_converted += status == velloquin::figure_status::converted;
        }
    }
};

// An empty group gives 0 instead of a division by zero; 3 of 120 gives 2.5.
double percent(int part, int whole) { return whole == 0 ? 0.0 : 100.0 * part / whole; }

void print_row(const char* name, const tally& t) {
    std::printf("| %-26s | %6d | %5d | %6.2f %% | %6d | %5d | %6.2f %% |\n", name, t.stated, t.stated_flagged,
                percent(t.stated_flagged, t.stated), t.invented, t.invented_flagged,
                percent(t.invented_flagged, t.invented));
}

void print_header(const char* first) {
    std::printf("\n| %-26s | stated | flagged | share | invented | flagged | share |\n", first);
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
}

}  // namespace

int main(int argc, char** argv) {
    int papers = 300;
    unsigned seed = 1;
    int show = 0;  // stated figures flagged, printed with their paper's text around the value
    // Options are read in pairs of name and value. An unknown name is skipped together with its
    // value, and a last name without a value is not read.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--papers") papers = std::atoi(argv[i + 1]);
        if (option == "--seed") seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
        if (option == "--show") show = std::atoi(argv[i + 1]);
    }
    std::array<tally, paper_form_count> by_form{};
    std::array<tally, page_layout_count> by_layout{};
    std::array<tally, quotation_count> by_quotation{};
    tally total;
    int missed = 0;
    int extra = 0;
    std::vector<std::string> missed_examples;
    std::vector<std::string> extra_examples;
    for (int p = 0; p < papers; ++p) {
        // Each paper gets its own seed, so a run can be repeated: seed 1 with 300 papers uses
        // seeds 1 to 300. The empty braces take the default shape of 12 pages and 24 quotes.
        const figures_sample sample = make_sample(seed + static_cast<unsigned>(p), {});
        // The views point into sample.pages, so the sample has to stay alive and unchanged while
        // they are used.
        const std::vector<std::string_view> pages(sample.pages.begin(), sample.pages.end());
        const velloquin::paper_figures index(pages);
        const auto checked = velloquin::check_figures(sample.essay, index);
        // One mark for each figure the check reported, at the same index; those left unmarked are
        // counted as extra below.
        std::vector<bool> matched(checked.size(), false);
        for (const quoted_figure& q : sample.quoted) {
            // Both the start and the text must agree. If the paper's "12.47%" were reported as
            // "12.47", it would count once as missed and once as extra.
            std::size_t i = 0;
            while (i < checked.size() && !(checked[i].begin == q.begin && checked[i].text == q.text)) ++i;
            if (i == checked.size()) {
                // A missed figure enters no tally, so the shares in the tables cover only figures
                // that the finder did report.
                ++missed;
                if (missed_examples.size() < 8) missed_examples.push_back(q.text);
                continue;
            }
            matched[i] = true;
            // The allowance for printed examples runs down across all papers, not for each one
            // anew.
            if (show > 0 && q.how != quotation::invented && checked[i].status == velloquin::figure_status::not_found) {
                --show;
                std::printf("flagged %s (%s, %s, %s)\n", q.text.c_str(), form_name(q.form), layout_name(q.layout),
                            quotation_name(q.how));
            }
            // The same figure goes into all four tallies, so the rows of each table add up to the
            // total. The enumerators serve as indices, so they must stay numbered from 0 and the
            // count constants must match them.
            by_form[static_cast<std::size_t>(q.form)].count(q.how, checked[i].status);
            by_layout[static_cast<std::size_t>(q.layout)].count(q.how, checked[i].status);
            by_quotation[static_cast<std::size_t>(q.how)].count(q.how, checked[i].status);
            total.count(q.how, checked[i].status);
        }
        for (std::size_t i = 0; i < checked.size(); ++i) {
            if (matched[i]) continue;
            ++extra;
            if (extra_examples.size() < 8) extra_examples.push_back(checked[i].text);
        }
    }
    std::printf(
        "figures check on %d generated papers (seed %u): stated figures flagged \"not found\" and invented "
        "figures flagged\n",
        papers, seed);
    print_header("paper writes it as");
    for (int f = 0; f < paper_form_count; ++f)
        print_row(form_name(static_cast<paper_form>(f)), by_form[static_cast<std::size_t>(f)]);
    print_header("page layout");
    for (int l = 0; l < page_layout_count; ++l)
        print_row(layout_name(static_cast<page_layout>(l)), by_layout[static_cast<std::size_t>(l)]);
    print_header("essay quotes it");
    // Here each row fills only one half: the invented row has no stated figures and the other rows
    // have no invented ones, so the empty half prints as zeros.
    for (int q = 0; q < quotation_count; ++q)
        print_row(quotation_name(static_cast<quotation>(q)), by_quotation[static_cast<std::size_t>(q)]);
    print_header("all");
    print_row("all", total);
    std::printf("\nconverted quotations marked \"converted\": %d of %d\n", total.marked_converted, total.converted);
    std::printf("essay figures the finder missed: %d", missed);
    for (const auto& text : missed_examples) std::printf(" [%s]", text.c_str());
    std::printf("\nnon-figures taken as figures: %d", extra);
    for (const auto& text : extra_examples) std::printf(" [%s]", text.c_str());
    std::printf("\n");
    return 0;
}
