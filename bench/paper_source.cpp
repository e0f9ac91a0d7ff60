// paper_source: writes the groff source (ms macros, UTF-8) of a made-up
// research paper of roughly the given number of pages, for the PDF
// benchmarks. Typeset with:
//
//   paper_source --pages 30 --seed 7 | groff -k -t -ms -Tpdf -P-e > paper.pdf
//
// The paper has what real ones have: a title block and an abstract over the
// full width, then two columns of numbered sections and subsections with
// justified, hyphenated paragraphs in roman, italic and bold, tables,
// displayed equations, figure captions, footnote-like remarks, some non-ASCII
// words, and a reference list.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 96> vocabulary = {
    "model", "results", "data", "method", "analysis", "significant", "experiment",
    "measurements", "distribution", "parameters", "observed", "increase", "temperature",
    "samples", "approach", "proposed", "network", "error", "estimation", "structure",
    "function", "system", "learning", "performance", "training", "baseline", "variance",
    "signal", "frequency", "response", "protein", "binding", "surface", "energy", "density",
    "particle", "velocity", "boundary", "condition", "solution", "equation", "numerical",
    "simulation", "accuracy", "robust", "framework", "dataset", "evaluation", "benchmark",
    "comparison", "previous", "work", "study", "population", "effect", "treatment", "control",
    "group", "patients", "clinical", "outcome", "correlation", "regression", "hypothesis",
    "the", "of", "and", "in", "to", "a", "is", "that", "we", "for", "with", "as", "by", "on",
    "this", "are", "from", "which", "these", "was", "were", "be", "an", "at", "not", "our",
    "can", "between", "under", "each", "both", "however"};

constexpr std::array<std::string_view, 12> special_words = {
    "naïve", "Schrödinger", "Größe", "Poincaré", "Sørensen", "Ångström", "façade",
    "Gödel", "Fréchet", "Kähler", "Müller", "Çelik"};

constexpr std::array<std::string_view, 14> section_titles = {
    "Introduction", "Related Work", "Background", "Method", "Experimental Setup",
    "Results", "Analysis", "Ablation Study", "Discussion", "Limitations",
    "Theoretical Framework", "Data Collection", "Evaluation", "Case Studies"};

class paper_writer {
public:
    explicit paper_writer(unsigned seed) : random_(seed) {}

    void write(std::ostream& out, int pages) {
        title_block(out);
        out << ".2C\n";
        // About 600 words (tables and displays included) fill a page of two columns of 10-point Times.
        const long target_words = static_cast<long>(pages) * 600L - 400L;
        int section = 0;
        while (words_ < target_words) {
            ++section;
            out << ".NH 1\n" << section_titles[pick(section_titles.size())] << "\n";
            const int subsections = 1 + static_cast<int>(pick(3));
            for (int s = 0; s < subsections && words_ < target_words; ++s) {
                out << ".NH 2\n" << capitalized(phrase(3 + static_cast<int>(pick(4)))) << "\n";
                const int paragraphs = 2 + static_cast<int>(pick(5));
                for (int p = 0; p < paragraphs; ++p) paragraph(out);
                extra(out);
            }
        }
        references(out);
    }

private:
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    std::string word() {
        ++words_;
        const std::uint32_t r = random_();
        if (r % 400 == 0) return std::string(special_words[(r >> 9) % special_words.size()]);
        if (r % 60 == 1) return std::to_string((r >> 8) % 1000) + "." + std::to_string((r >> 4) % 100);
        return std::string(vocabulary[(r >> 8) % vocabulary.size()]);
    }

    std::string phrase(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0) text += ' ';
            text += word();
        }
        return text;
    }

    static std::string capitalized(std::string text) {
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    }

    std::string sentence() {
        std::string text = capitalized(phrase(8 + static_cast<int>(pick(18))));
        const std::size_t kind = pick(20);
        if (kind == 0) text += " [" + std::to_string(1 + pick(40)) + "]";
        if (kind == 1) text += " (see Table " + std::to_string(1 + pick(6)) + ")";
        if (kind == 2) text += ", \\fIi.e.\\fP " + phrase(4);
        if (kind == 3) text += " \\fB" + phrase(2) + "\\fP";
        if (kind == 4) text += " (\\fIp\\fP < 0.05)";
        return text + ".";
    }

    void paragraph(std::ostream& out) {
        out << ".PP\n";
        const int sentences = 3 + static_cast<int>(pick(6));
        for (int i = 0; i < sentences; ++i) out << sentence() << "\n";
    }

    // Now and then something other than running text.
    void extra(std::ostream& out) {
        switch (pick(6)) {
            case 0: table(out); break;
            case 1:
                out << ".DS C\n\\fIE\\fP(\\fIx\\fP) = \\(*a\\fIx\\fP\\u2\\d + \\(*b\\fIx\\fP + \\(*g"
                    << "    (" << ++equations_ << ")\n.DE\n";
                break;
            case 2:
                out << ".DS C\n\\fBFigure " << ++figures_ << ".\\fP " << capitalized(phrase(10))
                    << ".\n.DE\n";
                break;
            case 3:
                out << ".QP\n\\s-2" << capitalized(phrase(20)) << ".\\s0\n";
                break;
            default: break;
        }
    }

    void table(std::ostream& out) {
        out << ".TS\ncenter box;\nc c c\nl n n.\n";
        out << "Setting\tScore\tError\n_\n";
        for (int row = 0; row < 4; ++row) {
            out << capitalized(std::string(vocabulary[pick(64)])) << "\t" << pick(100) << "." << pick(10)
                << "\t0." << pick(100) << "\n";
            words_ += 3;
        }
        out << ".TE\n.DS C\n\\fBTable " << ++tables_ << ".\\fP " << capitalized(phrase(8)) << ".\n.DE\n";
    }

    void title_block(std::ostream& out) {
        out << ".TL\n" << capitalized(phrase(7)) << "\n";
        out << ".AU\nA. Author, B. Researcher and C. Schöne\n";
        out << ".AI\nInstitute of " << capitalized(std::string(vocabulary[pick(64)])) << " Studies\n";
        out << ".AB\n";
        for (int i = 0; i < 6; ++i) out << sentence() << "\n";
        out << ".AE\n";
    }

    void references(std::ostream& out) {
        out << ".NH 1\nReferences\n";
        for (int i = 1; i <= 30; ++i) {
            out << ".IP [" << i << "] 5\n" << capitalized(phrase(3)) << ", \\fI" << capitalized(phrase(8))
                << "\\fP, Journal of " << capitalized(std::string(vocabulary[pick(64)])) << ", "
                << 1980 + pick(45) << ".\n";
        }
    }

    std::mt19937 random_;
    long words_ = 0;
    int equations_ = 0;
    int figures_ = 0;
    int tables_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int pages = 20;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--pages") pages = std::atoi(argv[i + 1]);
        else if (option == "--seed") seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
        else {
            std::cerr << "usage: paper_source [--pages N] [--seed N]\n";
            return 2;
        }
    }
    if (pages < 1) {
        std::cerr << "paper_source: --pages must be at least 1\n";
        return 2;
    }
    paper_writer(seed).write(std::cout, pages);
    return 0;
}
