// paper_source: writes the source of a made-up research paper of roughly the
// given number of pages, for the PDF benchmarks: groff (ms macros, UTF-8) by
// default, or HTML with --html. Typeset with:
//
//   paper_source --pages 30 --seed 7 | groff -k -t -ms -Tpdf -P-e > paper.pdf
//   paper_source --pages 30 --seed 7 --html | html_paper_pdf paper.pdf
//
// The paper has what real ones have: a title block and an abstract, then
// (in groff: two columns of justified, hyphenated) numbered sections and
// subsections with paragraphs in roman, italic and bold, tables, displayed
// equations, figure captions, small-print remarks, some non-ASCII words, and
// a reference list. The same seed gives the same words in both forms.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The order matters: the first 64 entries are content words, the last 32 the small words of
// running text. Table rows, the institute and the journals draw with pick(64) to get content words
// only.
constexpr std::array<std::string_view, 96> vocabulary = {
    "model",        "results",    "data",       "method",    "analysis",    "significant", "experiment", "measurements",
    "distribution", "parameters", "observed",   "increase",  "temperature", "samples",     "approach",   "proposed",
    "network",      "error",      "estimation", "structure", "function",    "system",      "learning",   "performance",
    "training",     "baseline",   "variance",   "signal",    "frequency",   "response",    "protein",    "binding",
    "surface",      "energy",     "density",    "particle",  "velocity",    "boundary",    "condition",  "solution",
    "equation",     "numerical",  "simulation", "accuracy",  "robust",      "framework",   "dataset",    "evaluation",
    "benchmark",    "comparison", "previous",   "work",      "study",       "population",  "effect",     "treatment",
    "control",      "group",      "patients",   "clinical",  "outcome",     "correlation", "regression", "hypothesis",
    "the",          "of",         "and",        "in",        "to",          "a",           "is",         "that",
    "we",           "for",        "with",       "as",        "by",          "on",          "this",       "are",
    "from",         "which",      "these",      "was",       "were",        "be",          "an",         "at",
    "not",          "our",        "can",        "between",   "under",       "each",        "both",       "however"};

constexpr std::array<std::string_view, 12> special_words = {"naïve",    "Schrödinger", "Größe",  "Poincaré",
                                                            "Sørensen", "Ångström",    "façade", "Gödel",
                                                            "Fréchet",  "Kähler",      "Müller", "Çelik"};

constexpr std::array<std::string_view, 14> section_titles = {
    "Introduction", "Related Work",   "Background", "Method",      "Experimental Setup",    "Results",
    "Analysis",     "Ablation Study", "Discussion", "Limitations", "Theoretical Framework", "Data Collection",
    "Evaluation",   "Case Studies"};

// The markup of one output form.
struct markup {
    // Chosen once, by the writer's constructor. It changes only the markup around the text and has
    // no say in which words are drawn.
    bool html = false;

    // In groff, \fP goes back to the previous font, which ends the italic without naming the font
    // around it.
    std::string italic(const std::string& text) const { return html ? "<i>" + text + "</i>" : "\\fI" + text + "\\fP"; }
    std::string bold(const std::string& text) const { return html ? "<b>" + text + "</b>" : "\\fB" + text + "\\fP"; }
    // "<" in running text.
    std::string less_than() const { return html ? "&lt;" : "<"; }
    // `level` counts from 1 for a section. HTML keeps h1 for the paper's title, so level 2 with
    // number "3.1." becomes "<h3>3.1. Title</h3>". The .NH macro numbers headings itself, so in
    // groff `number` is not written.
    std::string heading(int level, const std::string& number, const std::string& title) const {
        // Appended piece by piece: "literal" + std::string&& trips a false
        // -Wrestrict warning in GCC 12 at -O3.
        std::string text;
        if (html) {
            const std::string tag = std::to_string(level + 1);
            text.append("<h").append(tag).append(">").append(number).append(" ").append(title);
            text.append("</h").append(tag).append(">\n");
        } else {
            text.append(".NH ").append(std::to_string(level)).append("\n").append(title).append("\n");
        }
        return text;
    }
    std::string paragraph_start() const { return html ? "<p align=\"justify\">\n" : ".PP\n"; }
    // groff needs no closing mark: the next macro ends the paragraph.
    std::string paragraph_end() const { return html ? "</p>\n" : ""; }
    std::string display(const std::string& line) const {
        return html ? "<p align=\"center\">" + line + "</p>\n" : ".DS C\n" + line + "\n.DE\n";
    }
    // \s-2 sets the type two points smaller and \s0 returns to the size before it.
    std::string small_print(const std::string& text) const {
        return html ? "<blockquote><small>" + text + "</small></blockquote>\n" : ".QP\n\\s-2" + text + "\\s0\n";
    }
    std::string equation(int number) const {
        if (html)
            return display("<i>E</i>(<i>x</i>) = α<i>x</i><sup>2</sup> + β<i>x</i> + γ    (" + std::to_string(number) +
                           ")");
        return display("\\fIE\\fP(\\fIx\\fP) = \\(*a\\fIx\\fP\\u2\\d + \\(*b\\fIx\\fP + \\(*g    (" +
                       std::to_string(number) + ")");
    }
};

// Writes the paper straight to a stream, drawing everything random from one engine. The draws are
// made outside the branches on the output form, which is why one seed gives the same words in
// groff and HTML. Adding, removing or reordering a draw changes all that follows it, and so the
// paper a seed stands for.
class paper_writer {
public:
    paper_writer(unsigned seed, bool html) : random_(seed) { markup_.html = html; }

    void write(std::ostream& out, int pages) {
        if (markup_.html) out << "<html><body>\n";
        title_block(out);
        // Two columns start only here, after the title block, so the title and abstract run across
        // the full page.
        if (!markup_.html) out << ".2C\n";
        // About 600 words (tables and displays included) fill a page of two columns of 10-point Times.
        const long target_words = static_cast<long>(pages) * 600L - 400L;
        int section = 0;
        while (words_ < target_words) {
            ++section;
            out << markup_.heading(1, std::to_string(section) + ".",
                                   std::string(section_titles[pick(section_titles.size())]));
            const int subsections = 1 + static_cast<int>(pick(3));
            // The target is checked between subsections, not inside them, so the paper overshoots
            // by part of a subsection. A section title adds nothing to words_, so a section that
            // was started gets its first subsection.
            for (int s = 0; s < subsections && words_ < target_words; ++s) {
                const std::string number = std::to_string(section) + "." + std::to_string(s + 1) + ".";
                out << markup_.heading(2, number, capitalized(phrase(3 + static_cast<int>(pick(4)))));
                const int paragraphs = 2 + static_cast<int>(pick(5));
                for (int p = 0; p < paragraphs; ++p) paragraph(out);
                extra(out);
            }
        }
        references(out);
        if (markup_.html) out << "</body></html>\n";
    }

private:
    // A number from 0 to n - 1; n must not be 0. The standard fixes the output of mt19937 but not
    // that of its distributions, so the plain remainder keeps a seed's paper the same with any
    // standard library.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    // One draw settles both the kind of word and, from its higher bits, which one. A draw of 6001
    // leaves 1 when divided by 60 and becomes the number "23.75": 6001 >> 8 is 23, and 6001 >> 4
    // is 375, of which 75 is kept. A multiple of 400 never leaves 1 when divided by 60, so the two
    // tests do not compete.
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

    // Only ASCII letters change. A text that starts with a number or with the first byte of a
    // letter such as "Ç" is returned as it is, so no UTF-8 sequence is broken.
    static std::string capitalized(std::string text) {
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    }

    // 8 to 25 words, and in 5 cases of 20 an addition before the full stop. Only the additions of
    // kinds 2 and 3 go through phrase(), so they alone raise words_, by 4 and by 2.
    std::string sentence() {
        std::string text = capitalized(phrase(8 + static_cast<int>(pick(18))));
        const std::size_t kind = pick(20);
        if (kind == 0) text.append(" [").append(std::to_string(1 + pick(40))).append("]");
        if (kind == 1) text.append(" (see Table ").append(std::to_string(1 + pick(6))).append(")");
        if (kind == 2) text.append(", ").append(markup_.italic("i.e.")).append(" ").append(phrase(4));
        if (kind == 3) text.append(" ").append(markup_.bold(phrase(2)));
        if (kind == 4)
            text.append(" (").append(markup_.italic("p")).append(" ").append(markup_.less_than()).append(" 0.05)");
        return text + ".";
    }

    void paragraph(std::ostream& out) {
        out << markup_.paragraph_start();
        const int sentences = 3 + static_cast<int>(pick(6));
        // Each sentence ends its own line, which is how groff recognises the end of a sentence.
        for (int i = 0; i < sentences; ++i) out << sentence() << "\n";
        out << markup_.paragraph_end();
    }

    // Now and then something other than running text.
    void extra(std::ostream& out) {
        // Draws 4 and 5 add nothing, so about a third of the subsections have running text only.
        // The counters rise only when an item is written, which keeps its numbering free of gaps.
        switch (pick(6)) {
            case 0: table(out); break;
            case 1: out << markup_.equation(++equations_); break;
            case 2:
                out << markup_.display(markup_.bold("Figure " + std::to_string(++figures_) + ".") + " " +
                                       capitalized(phrase(10)) + ".");
                break;
            case 3: out << markup_.small_print(capitalized(phrase(20)) + "."); break;
            default: break;
        }
    }

    void table(std::ostream& out) {
        // All rows are drawn before the output form is looked at, so both forms show the same
        // cells.
        std::vector<std::array<std::string, 3>> rows;
        for (int row = 0; row < 4; ++row) {
            // One draw per statement: the order of the draws must not depend on the compiler.
            const std::string setting = capitalized(std::string(vocabulary[pick(64)]));
            const std::size_t score = pick(100);
            const std::size_t decimal = pick(10);
            const std::size_t error = pick(100);
            rows.push_back(
                {setting, std::to_string(score) + "." + std::to_string(decimal), "0." + std::to_string(error)});
            // The cells bypass word(), so the three of each row are counted by hand; the caption
            // below is counted through phrase().
            words_ += 3;
        }
        if (markup_.html) {
            out << "<table align=\"center\" border=\"1\" cellpadding=\"3\">\n"
                << "<tr><th>Setting</th><th>Score</th><th>Error</th></tr>\n";
            for (const auto& row : rows)
                out << "<tr><td>" << row[0] << "</td><td>" << row[1] << "</td><td>" << row[2] << "</td></tr>\n";
            out << "</table>\n";
        } else {
            // Input for tbl, hence groff's -t: the first format line centres the header row, the
            // second sets the other rows with one left-aligned and two numeric columns. Cells are
            // separated by tabs, and "_" draws a rule across the table.
            out << ".TS\ncenter box;\nc c c\nl n n.\nSetting\tScore\tError\n_\n";
            for (const auto& row : rows) out << row[0] << "\t" << row[1] << "\t" << row[2] << "\n";
            out << ".TE\n";
        }
        out << markup_.display(markup_.bold("Table " + std::to_string(++tables_) + ".") + " " + capitalized(phrase(8)) +
                               ".");
    }

    void title_block(std::ostream& out) {
        const std::string title = capitalized(phrase(7));
        const std::string institute = "Institute of " + capitalized(std::string(vocabulary[pick(64)])) + " Studies";
        std::string abstract;
        // The line break after each sentence also puts the .AE that follows the abstract at the
        // start of a line, where groff looks for macros.
        for (int i = 0; i < 6; ++i) abstract += sentence() + "\n";
        if (markup_.html) {
            out << "<h1 align=\"center\">" << title << "</h1>\n"
                << "<p align=\"center\">A. Author, B. Researcher and C. Schöne<br>" << institute << "</p>\n"
                << "<p align=\"center\"><b>Abstract</b></p>\n<blockquote>" << abstract << "</blockquote>\n";
        } else {
            out << ".TL\n"
                << title << "\n.AU\nA. Author, B. Researcher and C. Schöne\n.AI\n"
                << institute << "\n.AB\n"
                << abstract << ".AE\n";
        }
    }

    // 30 entries with 3 + 8 counted words each, so 330 words beyond the target whatever the number
    // of pages. The years run from 1980 to 2024.
    void references(std::ostream& out) {
        out << markup_.heading(1, "", "References");
        for (int i = 1; i <= 30; ++i) {
            const std::string authors = capitalized(phrase(3));
            const std::string title = capitalized(phrase(8));
            const std::string journal = capitalized(std::string(vocabulary[pick(64)]));
            const std::size_t year = 1980 + pick(45);
            const std::string entry =
                authors + ", " + markup_.italic(title) + ", Journal of " + journal + ", " + std::to_string(year) + ".";
            // .IP takes the label and then the indent of the entry, 5 here.
            if (markup_.html)
                out << "<p>[" << i << "] " << entry << "</p>\n";
            else
                out << ".IP [" << i << "] 5\n" << entry << "\n";
        }
    }

    markup markup_;
    std::mt19937 random_;
    // Words made so far, which decides when write() stops adding sections. Section titles,
    // equations, and the institute and journal words are not counted.
    long words_ = 0;
    int equations_ = 0;
    int figures_ = 0;
    int tables_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int pages = 20;
    unsigned seed = 1;
    bool html = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--html") {
            html = true;
        } else if (option == "--pages" && i + 1 < argc) {
            // atoi turns text that is not a number into 0, which the check below the loop refuses.
            pages = std::atoi(argv[++i]);
        } else if (option == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else {
            std::cerr << "usage: paper_source [--pages N] [--seed N] [--html]\n";
            return 2;
        }
    }
    if (pages < 1) {
        std::cerr << "paper_source: --pages must be at least 1\n";
        return 2;
    }
    paper_writer(seed, html).write(std::cout, pages);
    return 0;
}
