// Writes the PDF fixtures that scripts/make-fixtures.sh commits or encrypts:
//   velloquin-write-fixture-pdfs PAPER_TEXT OUT_DIR
// OUT_DIR/sample-paper.pdf shows PAPER_TEXT (paragraphs separated by blank
// lines, gathered into pages of about 450 words); OUT_DIR/secret-note.pdf is a
// one-page note for the encrypted fixtures.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pdf_maker.h"

namespace {

constexpr std::size_t words_per_page = 450;

std::size_t word_count(const std::string& paragraph) {
    std::istringstream words(paragraph);
    std::size_t count = 0;
    for (std::string word; words >> word;) ++count;
    return count;
}

// Paragraphs are lines; whole paragraphs are gathered into pages.
std::vector<std::string> paginate(std::istream& text) {
    std::vector<std::string> pages(1);
    std::size_t words_on_page = 0;
    for (std::string line; std::getline(text, line);) {
        if (line.empty()) continue;
        const std::size_t words = word_count(line);
        if (words_on_page > 0 && words_on_page + words > words_per_page) {
            pages.emplace_back();
            words_on_page = 0;
        }
        if (!pages.back().empty()) pages.back() += "\n\n";
        pages.back() += line;
        words_on_page += words;
    }
    return pages;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: velloquin-write-fixture-pdfs PAPER_TEXT OUT_DIR\n";
        return 2;
    }
    std::ifstream paper(argv[1]);
    if (!paper) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string out_dir = argv[2];
    try {
        velloquin::testing::write_pdf(out_dir + "/sample-paper.pdf", paginate(paper));
        velloquin::testing::write_pdf(out_dir + "/secret-note.pdf",
                                      {"The secret note says that the meeting moves to Thursday."});
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
