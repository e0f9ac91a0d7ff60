/*
 * Checks the text, page counts and page starts that reading a PDF gives, and the errors for files
 * that cannot be read. Many tests build a PDF in memory from a list of page texts and read it from
 * bytes; the fixtures and the bad files go through read_pdf_text by path. Where exact spacing
 * matters, the expected text is put together from pages read one at a time as PDFs of their own,
 * so joining is tested apart from how a page is laid out. Elsewhere both sides are cut into words,
 * which leaves line wrapping out of the comparison.
 */
#include "pdf/pdf_text.h"
#include "pdf/page_starts.h"
#include "pdf/pdf_text_in_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"
#include "text/text_preparation.h"

namespace velloquin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string fixtures = VELLOQUIN_TEST_FIXTURES;

// A chunk size of 1 gives one word per chunk.
std::vector<std::string> words_of(const std::string& text) { return split_text_into_chunks(text, 1); }

// The text poppler gives for a one-page PDF showing `page`.
std::string single_page_text(const std::string& page) {
    return read_pdf_text_from_bytes(testing::make_pdf({page}), "page.pdf").text;
}

TEST(PdfText, GivesBackTheWordsOfALongWrappedPage) {
    std::string page;
    for (int i = 1; i <= 700; ++i) {
        // Brackets are deliberately unbalanced, since they delimit strings in a PDF: 9 gives "(9 "
        // and 7 gives "7), ". The test for 7 comes before the one for 11, so 77 gives "77), " and
        // no line break, while 11 gives "11." and a newline.
        page += (i % 9 == 0 ? "(" : "") + std::to_string(i) + (i % 7 == 0 ? "), " : i % 11 == 0 ? ".\n" : " ");
    }
    // Characters with a meaning of their own in PDF syntax, such as the backslash, the percent
    // sign and the brackets, must come back as plain text.
    page += "back\\slash 100% [x] {y} <z> a&b ~tilde";
    const auto result = read_pdf_text_from_bytes(testing::make_pdf({page}), "long.pdf");
    EXPECT_EQ(result.page_count, 1);
    EXPECT_EQ(result.pages_without_text, 0);
    EXPECT_THAT(words_of(result.text), ElementsAreArray(words_of(page)));
}

TEST(PdfText, JoinsPagesInOrderWithOneSpace) {
    const std::vector<std::string> pages = {"first page ends here", "second page", "third\npage"};
    const auto result = read_pdf_text_from_bytes(testing::make_pdf(pages), "three.pdf");
    EXPECT_EQ(result.text,
              single_page_text(pages[0]) + " " + single_page_text(pages[1]) + " " + single_page_text(pages[2]));
    EXPECT_EQ(result.page_count, 3);
    EXPECT_EQ(result.pages_without_text, 0);
}

TEST(PdfText, KeepsWhereEachPageStarts) {
    const std::vector<std::string> pages = {"first page", "", "third\npage 12.5%", " ", "fifth"};
    const auto result = read_pdf_text_from_bytes(testing::make_pdf(pages), "five.pdf");
    std::vector<std::string> expected;
    // A page of spaces alone counts as blank, like an empty one: for both, find_first_not_of finds
    // nothing. Blank pages must still appear as empty strings, or the later pages would move up.
    for (const auto& page : pages)
        expected.push_back(page.find_first_not_of(' ') == page.npos ? "" : single_page_text(page));
    EXPECT_THAT(page_texts(result), ElementsAreArray(expected));
    EXPECT_EQ(result.page_starts.size(), pages.size());
}

TEST(PdfText, PagesNotKnownApartAreOneText) {
    // The count says three pages, but the list of starts is empty, so there is nothing to cut the
    // text by and it comes back as one piece.
    const pdf_text_result pdf{"all the text", 3, 0, 0, {}};
    EXPECT_THAT(page_texts(pdf), ElementsAreArray({"all the text"}));
}

TEST(PdfText, LastWordOfAPageAndFirstOfTheNextAreTwoWords) {
    // Without a separator between pages, the first two words would run together as "alphabeta".
    const auto result = read_pdf_text_from_bytes(testing::make_pdf({"alpha", "beta", "gamma delta"}), "x.pdf");
    EXPECT_THAT(words_of(result.text), ElementsAreArray({"alpha", "beta", "gamma", "delta"}));
}

TEST(PdfText, PageWithoutTextContributesAnEmptyStringBetweenTwoSpaces) {
    const std::vector<std::string> pages = {"before", "", "after", "   "};
    const auto result = read_pdf_text_from_bytes(testing::make_pdf(pages), "blank.pdf");
    // The four pages are joined by three spaces: two meet around the empty second page, and the
    // third follows "after", because the last page adds nothing.
    EXPECT_EQ(result.text, single_page_text("before") + "  " + single_page_text("after") + " ");
    EXPECT_EQ(result.page_count, 4);
    EXPECT_EQ(result.pages_without_text, 2);
}

TEST(PdfText, ReadsThousandsOfPages) {
    std::vector<std::string> pages;
    // Each page has a word of its own, so a lost, repeated or misplaced page changes the list.
    for (int i = 1; i <= 3000; ++i) pages.push_back("page" + std::to_string(i));
    const auto result = read_pdf_text_from_bytes(testing::make_pdf(pages), "thick.pdf");
    EXPECT_EQ(result.page_count, 3000);
    EXPECT_THAT(words_of(result.text), ElementsAreArray(pages));
}

// Long documents are read in two page ranges at once: the text must be the
// same as page after page, blank pages at the seam included.
TEST(PdfText, LongDocumentsJoinTheirPagesExactlyInOrder) {
    std::vector<std::string> pages;
    std::string expected;
    for (int i = 1; i <= 101; ++i) {
        // Pages 50 to 52 lie around the middle of the 101, where the two ranges meet.
        const bool blank = i >= 50 && i <= 52;
        pages.push_back(blank ? "" : "p" + std::to_string(i));
        // The space belongs to every page but the first, blank or not, so "p49" and "p53" end up
        // four spaces apart.
        if (i > 1) expected += ' ';
        if (!blank) expected += single_page_text(pages.back());
    }
    const auto result = read_pdf_text_from_bytes(testing::make_pdf(pages), "long.pdf");
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(result.page_count, 101);
    EXPECT_EQ(result.pages_without_text, 3);
}

TEST(PdfText, ReadsTheSamplePaperWordForWord) {
    const auto result = read_pdf_text(fixtures + "/sample-paper.pdf");
    EXPECT_GT(result.page_count, 4);
    EXPECT_EQ(result.pages_without_text, 0);
    EXPECT_THAT(words_of(result.text),
                ElementsAreArray(words_of(testing::read_whole_file(fixtures + "/sample-paper.txt"))));
}

TEST(PdfText, ReadsAFileWithOnlyAnOwnerPasswordAndCopyingForbidden) {
    EXPECT_EQ(count_words(read_pdf_text(fixtures + "/encrypted-owner-password.pdf").text), 10u);
}

TEST(PdfText, ReadsAFileWithTextBeforeTheHeader) {
    // 201 bytes now stand before the header, so any offset counted from the start of the original
    // PDF points 201 bytes too early.
    const std::string pdf = std::string(200, 'x') + "\n" + testing::make_pdf({"shifted words"});
    EXPECT_THAT(words_of(read_pdf_text_from_bytes(pdf, "shifted.pdf").text), ElementsAreArray({"shifted", "words"}));
}

// A bad input file and the fragment its error must contain.
struct bad_pdf_case {
    const char* name;
    std::function<std::string(const testing::scratch_folder&)> make_path;  // returns the path to read
    const char* fragment;
};

std::function<std::string(const testing::scratch_folder&)> file_with(std::string content) {
    return [content](const testing::scratch_folder& folder) {
        const std::string path = folder.file("input.pdf");
        testing::write_whole_file(path, content);
        return path;
    };
}

std::string random_bytes(std::size_t count) {
    // With a fixed seed, and a generator whose sequence the C++ standard defines, the bytes are
    // the same in every run, so a failure can be repeated.
    std::mt19937 generator(42);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string truncated_pdf() {
    const std::string pdf = testing::make_pdf({testing::numbered_words(300), testing::numbered_words(300)});
    // The first half keeps the header but loses the end of the file, where a PDF keeps its
    // trailer. Hence the expected error is "is damaged" and not "is not a PDF".
    return pdf.substr(0, pdf.size() / 2);
}

std::string pdf_with_broken_page_tree() {
    std::string pdf = testing::make_pdf({"words"});
    const std::string catalog = "/Pages 2 0 R";
    // Both strings are 12 characters long, so nothing after them moves and offsets stay right:
    // only the reference to the page tree is wrong. If make_pdf wrote its catalog differently,
    // find would return npos and replace would throw, instead of leaving an intact PDF to test.
    pdf.replace(pdf.find(catalog), catalog.size(), "/Pages 9 0 R");
    return pdf;
}

void PrintTo(const bad_pdf_case& c, std::ostream* out) { *out << c.name; }

class BadPdf : public ::testing::TestWithParam<bad_pdf_case> {};

TEST_P(BadPdf, FailsWithOneLineNamingTheFileAndTheReason) {
    const testing::scratch_folder folder(std::string("bad-pdf-") + GetParam().name);
    const std::string path = GetParam().make_path(folder);
    try {
        read_pdf_text(path);
        FAIL() << "no error for " << path;
    } catch (const run_error& error) {
        const std::string message = error.what();
        EXPECT_THAT(message, HasSubstr("\"" + path + "\""));
        EXPECT_THAT(message, HasSubstr(GetParam().fragment));
        // what() must stay on one line, even where the reason comes from the system or the PDF
        // library.
        EXPECT_THAT(message, Not(HasSubstr("\n")));
    }
}

// Without a PDF header the file "is not a PDF"; with one but no readable structure it "is
// damaged". Blank pages are an error only when no page has text. The bytes E2 80 94 are a dash in
// UTF-8; the space after \x94 also ends the escape, which would otherwise take in any hex digits
// that follow.
INSTANTIATE_TEST_SUITE_P(
    Files, BadPdf,
    ::testing::Values(
        bad_pdf_case{"MissingPath", [](const auto& folder) { return folder.file("absent.pdf"); },
                     "No such file or directory"},
        bad_pdf_case{"Directory", [](const auto& folder) { return folder.path().string(); }, "is a directory"},
        bad_pdf_case{"EmptyFile", file_with(""), "is not a PDF"},
        bad_pdf_case{"RandomBytes", file_with(random_bytes(4096)), "is not a PDF"},
        bad_pdf_case{"TextFileNamedPdf", file_with("Dear reader,\nthis is a letter, not a PDF.\n"), "is not a PDF"},
        bad_pdf_case{"HeaderOnly", file_with("%PDF-1.7\n"), "is damaged"},
        bad_pdf_case{"HeaderAndGarbage", file_with("%PDF-1.4\n" + random_bytes(8192)), "is damaged"},
        bad_pdf_case{"Truncated", file_with(truncated_pdf()), "is damaged"},
        bad_pdf_case{"BrokenPageTree", file_with(pdf_with_broken_page_tree()),
                     "has no pages (the file may be damaged)"},
        bad_pdf_case{"OnlyBlankPages", file_with(testing::make_pdf({"", "", ""})),
                     "has no extractable text \xE2\x80\x94 it may be a scanned image"},
        bad_pdf_case{"NoPages", file_with(testing::make_pdf({})),
                     "has no extractable text \xE2\x80\x94 it has no pages"},
        bad_pdf_case{"NeedsPassword", [](const auto&) { return fixtures + "/encrypted-needs-password.pdf"; },
                     "is encrypted and needs a password"}),
    [](const ::testing::TestParamInfo<bad_pdf_case>& info) { return std::string(info.param.name); });

// Root reads every file: run as root, the test is skipped, which its name says
// in the ctest output.
TEST(PdfText, UnreadableFileNamesTheReason_SkippedAsRootWhoReadsAnyFile) {
    const testing::scratch_folder folder("pdf-unreadable");
    const std::string path = folder.file("locked.pdf");
    testing::write_pdf(path, {"words"});
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // Tries to open the file instead of asking for the user's number, so other rights that bypass
    // file permissions lead to a skip as well.
    if (std::ifstream(path).good()) GTEST_SKIP() << "running with rights that read any file";
    try {
        read_pdf_text(path);
        FAIL() << "no error";
    } catch (const run_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot read \"" + path + "\": Permission denied");
    }
}

}  // namespace
}  // namespace velloquin
