// Pages without a text layer read by OCR through velloquin-pdf-text: scanned
// pages are drawn from text pages by poppler at test time, so the words they
// show are known. Also: languages that are not installed, blank and hostile
// scans, OCR off, cancelling, and the reader's progress and deadline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "pdf/ocr_languages.h"
#include "pdf/pdf_text.h"
#include "pdf/pdf_text_child.h"
#include "pdf/pdf_text_in_process.h"
#include "support/page_scans.h"
#include "support/pdf_maker.h"
#include "support/scoped_environment_variable.h"
#include "support/test_paths.h"
#include "text/text_preparation.h"

namespace velloquin {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string english =
    "The date on which a lake loses its winter ice cover is one of the oldest and most widely kept records "
    "of climate in cold regions. Official series, however, are sparse: in the Northern Lakes District only "
    "four of more than three hundred lakes have been observed by a public agency for longer than twenty "
    "years. We assembled a record of ice-out dates for 112 lakes from 41,870 shoreline photographs taken by "
    "residents, anglers and cabin owners between 1998 and 2023, and we describe a method that turns such an "
    "uneven collection into a consistent series.\n"
    "Each photograph was placed on a map by its coordinates or, where those were missing, by landmarks that "
    "two readers agreed on. A lake counted as open on the first day on which no ice was visible from any "
    "point of its shore; the date was kept only when a photograph from the day before still showed ice. "
    "Across the district, ice now leaves the lakes nine days earlier than in the first five years of the "
    "record, and the spread between early and late years has grown by a third.";

// These are 47 words when split at spaces, so the 0.97 share asked for in the tests allows one
// misread word (46/47 is 0.979) but not two (45/47 is 0.957).
const std::string second_page =
    "Shallow lakes opened earlier than deep ones in every year, by 6.4 days on average. The difference "
    "between neighbouring lakes of the same depth was small, which suggests that the photographs measure "
    "the weather of a spring rather than the habits of the people who took them.";

// Chunks of one word each are a word list, so spacing and line breaks, which OCR may place
// differently, do not count in the comparison.
std::vector<std::string> words_of(const std::string& text) { return split_text_into_chunks(text, 1); }

// How many words of `expected` come back in `got`, in order (the longest
// common subsequence of the two word lists).
std::size_t words_back(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
    // One row of the usual table is enough: row[j] is the result for the expected words handled so
    // far against the first j words of `got`. For "a b c" against "a x c" the row ends as 0 1 1 2,
    // so two words came back. With an empty `got` only row[0] exists and the result is 0.
    std::vector<std::size_t> row(got.size() + 1, 0);
    for (const std::string& word : expected) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= got.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal: the value for one expected word fewer and one word of `got` fewer.
            const std::size_t above = row[j];
            row[j] = word == got[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row.back();
}

// Divides by the expected words only, so extra words in `got` do not lower the share. `expected`
// must contain at least one word, or this divides zero by zero.
double share_of_words_back(const std::string& expected, const std::string& got) {
    const auto expected_words = words_of(expected);
    return static_cast<double>(words_back(expected_words, words_of(got))) / static_cast<double>(expected_words.size());
}

// Throws when the helper program is not found, so that a test fails with the cause rather than
// with a reader that could not be started.
pdf_reader_settings reader(bool ocr = true, std::chrono::milliseconds deadline = 120s) {
    const std::string helper = locate_pdf_text_helper();
    if (helper.empty()) throw std::runtime_error("velloquin-pdf-text is not beside the test program");
    pdf_reader_settings settings{{helper}, deadline};
    settings.ocr.enabled = ocr;
    return settings;
}

// waitpid gives ECHILD only when there is neither a running child nor one that has ended but was
// not waited for. It would return 0 for a running child and a process id for an ended one, so this
// shows that the reader was both stopped and reaped.
bool has_no_child() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// The largest resident size of any child reaped so far, in bytes.
long long largest_child_memory() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux gives ru_maxrss in units of 1024 bytes. The value is a maximum over the whole test
    // process, so children of tests that ran earlier in it count as well.
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

class Ocr : public ::testing::Test {
protected:
    // The counter gives each paper its own name, so a test can write several papers without
    // overwriting one it still uses.
    std::string written(const std::vector<testing::pdf_page>& pages) {
        const std::string path = folder_.file("paper" + std::to_string(++files_) + ".pdf");
        testing::write_whole_file(path, testing::make_mixed_pdf(pages));
        return path;
    }

    testing::scratch_folder folder_{"ocr"};
    int files_ = 0;
};

TEST_F(Ocr, ReadsAScannedPageOfKnownEnglishWordForWord) {
    std::vector<std::pair<int, int>> progress;
    pdf_reader_settings settings = reader();
    settings.ocr_progress = [&progress](int done, int total) { progress.emplace_back(done, total); };
    const pdf_text_result result = read_pdf_text(written({testing::scan_of_text(english)}), settings);
    EXPECT_EQ(result.page_count, 1);
    EXPECT_EQ(result.pages_without_text, 0);
    EXPECT_EQ(result.pages_read_by_ocr, 1);
    EXPECT_GE(share_of_words_back(english, result.text), 0.97) << result.text;
    // The first report, 0 of 1, comes before a page is done. It tells the caller how many pages
    // OCR will read.
    EXPECT_THAT(progress, ElementsAre(std::pair(0, 1), std::pair(1, 1)));
    EXPECT_TRUE(has_no_child());
}

// Text pages come back byte for byte as without OCR; the two scanned pages
// come back in their places.
TEST_F(Ocr, AMixedPaperKeepsItsTextPagesAndGetsItsScannedPagesBack) {
    const std::vector<std::string> text_pages = {testing::numbered_words(120, "alpha"),
                                                 testing::numbered_words(80, "beta"), "gamma delta epsilon"};
    const std::string path = written({text_pages[0], text_pages[1], testing::scan_of_text(english), text_pages[2],
                                      testing::scan_of_text(second_page)});
    std::vector<std::string> alone;  // what each text page gives on its own
    for (const std::string& page : text_pages)
        alone.push_back(read_pdf_text_from_bytes(testing::make_pdf({page}), "p").text);

    const pdf_text_result off = read_pdf_text(path, reader(false));
    // Pages are followed by one space each, and a scanned page without OCR adds only that space.
    // This is why two spaces stand before the third text page and one stands at the very end.
    EXPECT_EQ(off.text, alone[0] + " " + alone[1] + "  " + alone[2] + " ");
    EXPECT_EQ(off.pages_without_text, 2);
    EXPECT_EQ(off.pages_read_by_ocr, 0);

    const pdf_text_result on = read_pdf_text(path, reader());
    EXPECT_EQ(on.page_count, 5);
    EXPECT_EQ(on.pages_without_text, 0);
    EXPECT_EQ(on.pages_read_by_ocr, 2);
    // The text pages are exact, so they serve as fixed marks: what lies between `before` and
    // `between` is the first scanned page and what follows `between` is the second. Only those two
    // parts are compared by their share of words.
    const std::string before = alone[0] + " " + alone[1] + " ";
    ASSERT_EQ(on.text.substr(0, before.size()), before);
    const std::string between = " " + alone[2] + " ";
    // The search starts after the leading text pages, so the mark is looked for only from the
    // place where the first scanned page begins.
    const std::size_t at = on.text.find(between, before.size());
    ASSERT_NE(at, std::string::npos) << on.text;
    EXPECT_GE(share_of_words_back(english, on.text.substr(before.size(), at - before.size())), 0.97);
    EXPECT_GE(share_of_words_back(second_page, on.text.substr(at + between.size())), 0.97);
}

// A language without its data is the error, before the file is read at all
// (the file here is damaged: reading it first would give another error).
TEST_F(Ocr, ALanguageNotInstalledIsAnErrorNamingItsPackageBeforeAnyPageIsRead) {
    // A folder of its own with only English linked into it makes German missing whatever languages
    // the machine has installed.
    const std::filesystem::path data = folder_.path() / "tessdata";
    std::filesystem::create_directories(data);
    std::filesystem::create_symlink(std::filesystem::path(tessdata_folder()) / "eng.traineddata",
                                    data / "eng.traineddata");
    const std::string damaged = folder_.file("damaged.pdf");
    testing::write_whole_file(damaged, "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\n");
    // Stays set until the test ends, so the last read with English alone uses the same folder.
    const testing::scoped_environment_variable prefix("TESSDATA_PREFIX", data.string());
    pdf_reader_settings settings = reader();
    settings.ocr.languages = "eng+deu";
    bool progressed = false;
    settings.ocr_progress = [&progressed](int, int) { progressed = true; };
    // The damaged file and a good scan must give the same error, so the message depends on the
    // languages and not on the paper.
    for (const std::string& path : {damaged, written({testing::scan_of_text(english)})}) {
        try {
            read_pdf_text(path, settings);
            ADD_FAILURE() << "no error for " << path;
        } catch (const run_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "OCR language \"deu\" is not installed (no " + (data / "deu.traineddata").string() +
                          "); install the Debian package tesseract-ocr-deu or set ocr_languages in config.ini");
        }
    }
    EXPECT_FALSE(progressed);
    // With "deu" gone from the list the same folder is enough, which shows that the missing
    // language alone caused the error.
    settings.ocr.languages = "eng";
    EXPECT_EQ(read_pdf_text(written({testing::scan_of_text(second_page)}), settings).pages_read_by_ocr, 1);
}

testing::scanned_page blank_scan() {
    testing::scanned_page scan;
    scan.width = 850;
    scan.height = 1100;
    // One byte per pixel, at the highest value, gives a page that holds an image but no ink. OCR
    // has something to read there and finds no words.
    scan.pixels.assign(850 * 1100, '\xFF');
    return scan;
}

TEST_F(Ocr, ABlankScanStaysAPageWithoutText) {
    const pdf_text_result result = read_pdf_text(written({"some words", blank_scan()}), reader());
    EXPECT_EQ(result.pages_without_text, 1);
    EXPECT_EQ(result.pages_read_by_ocr, 0);
    // One page with text is enough for a result, as above, but a paper whose pages all stay empty
    // after OCR is an error. The escaped bytes in the expected message are a dash in UTF-8.
    const std::string only_blank = written({blank_scan(), blank_scan()});
    try {
        read_pdf_text(only_blank, reader());
        FAIL() << "no error";
    } catch (const run_error& error) {
        EXPECT_EQ(std::string(error.what()), "\"" + only_blank +
                                                 "\" has no extractable text \xE2\x80\x94 it may be a scanned image "
                                                 "without a text layer, or blank pages");
    }
}

// Pages whose size or image would take gigabytes to draw: refused or drawn
// within bounds; the other pages are read as usual.
TEST_F(Ocr, HostilePagesAndImagesCostBoundedMemory) {
    // Here the page is oversized while its image stays ordinary; in huge_image below it is the
    // image that is oversized. The readable scan stands between the two, so the reader has to get
    // past the first and keep its result despite the second.
    testing::scanned_page huge_page = blank_scan();
    huge_page.page_width = 200000;
    huge_page.page_height = 200000;
    testing::scanned_page huge_image;
    huge_image.width = 30000;  // 900 million pixels, 100 times a page at 300 dpi
    huge_image.height = 30000;
    huge_image.pixels.assign(4096, '\0');  // the stream ends long before the image does
    const pdf_text_result result =
        read_pdf_text(written({huge_page, testing::scan_of_text(second_page), huge_image}), reader());
    EXPECT_EQ(result.page_count, 3);
    EXPECT_EQ(result.pages_read_by_ocr, 1);
    EXPECT_EQ(result.pages_without_text, 2);
    // The limit is 1 GiB. Held at four bytes per pixel, the 30000 by 30000 image alone would take
    // 3.6 GB, so decoding it that way at full size would fail here.
    EXPECT_LT(largest_child_memory(), 1LL << 30);
    EXPECT_TRUE(has_no_child());
}

TEST_F(Ocr, OffReadsExactlyAsWithoutOcr) {
    const std::string path = written({"first page", testing::scan_of_text(second_page), "third page"});
    bool progressed = false;
    pdf_reader_settings settings = reader(false);
    settings.ocr_progress = [&progressed](int, int) { progressed = true; };
    const pdf_text_result off = read_pdf_text(path, settings);
    // The same paper read inside the test process, without the helper, is the reference: with OCR
    // off the helper must not change the text.
    const pdf_text_result here = read_pdf_text_in_process(path);
    EXPECT_EQ(off.text, here.text);
    EXPECT_EQ(off.pages_without_text, 1);
    EXPECT_EQ(off.pages_read_by_ocr, 0);
    EXPECT_FALSE(progressed);
    // With OCR off the reader gets the path alone and hears nothing of OCR. With it on, the
    // languages go ahead of the path in a single argument.
    EXPECT_THAT(pdf_reader_arguments(path, settings.ocr), ElementsAre(path));
    settings.ocr = {true, "eng+deu"};
    EXPECT_THAT(pdf_reader_arguments(path, settings.ocr), ElementsAre("--ocr=eng+deu", path));
}

TEST_F(Ocr, CancellingDuringOcrKillsTheReader) {
    const std::string path = written({testing::scan_of_text(english), testing::scan_of_text(second_page),
                                      testing::scan_of_text(english), testing::scan_of_text(second_page)});
    std::atomic<bool> cancelled{false};
    pdf_reader_settings settings = reader();
    settings.cancelled = &cancelled;
    int reports = 0;
    // Cancels from inside the first report. A count of exactly one then shows that the flag was
    // seen before another report was passed on, although four pages were waiting.
    settings.ocr_progress = [&](int, int) {
        ++reports;
        cancelled = true;
    };
    EXPECT_THROW(read_pdf_text(path, settings), run_cancelled);
    EXPECT_EQ(reports, 1);
    // Cancelling must also wait for the killed reader, or it would remain as an ended child of the
    // calling program.
    EXPECT_TRUE(has_no_child());
}

// Stand-in readers (shell scripts) that report OCR progress: the deadline
// grows by the time per page from the moment the reader says how many pages
// OCR reads, up to the longest deadline.
struct progress_case {
    const char* name;
    std::string script;
    // The cap on the grown deadline. One hour is far beyond what these cases can reach, so only
    // the 800 ms case meets it.
    std::chrono::milliseconds longest;
    std::string outcome;  // the text, or "error: " and the message ("{}" for the quoted path)
    // The (done, total) pairs the callback must get, in order; an empty list means it must not be
    // called.
    std::vector<std::pair<int, int>> reports;
};

void PrintTo(const progress_case& c, std::ostream* out) { *out << c.name; }

class ReaderProgress : public ::testing::TestWithParam<progress_case> {};

TEST_P(ReaderProgress, GrowsTheDeadlineAndPassesTheReportsOn) {
    const testing::scratch_folder folder(std::string("ocr-progress-") + GetParam().name);
    const std::string path = folder.file("paper.pdf");
    testing::write_pdf(path, {"words"});
    // The deadline starts at 500 ms and each page announced for OCR adds 1 s. A report of two
    // pages makes it 0.5 + 2 × 1 = 2.5 s, the time named in one of the expected messages.
    pdf_reader_settings settings{{"/bin/sh", "-c", GetParam().script}, 500ms};
    settings.ocr_time_per_page = 1s;
    settings.longest_deadline = GetParam().longest;
    std::vector<std::pair<int, int>> reports;
    settings.ocr_progress = [&reports](int done, int total) { reports.emplace_back(done, total); };
    std::string outcome;
    try {
        outcome = read_pdf_text(path, settings).text;
    } catch (const run_error& error) {
        outcome = std::string("error: ") + error.what();
    }
    std::string expected = GetParam().outcome;
    // The path lies in a scratch folder made when the test runs, so the table holds "{}" in its
    // place.
    if (const std::size_t at = expected.find("{}"); at != std::string::npos)
        expected.replace(at, 2, "\"" + path + "\"");
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(reports, GetParam().reports);
    EXPECT_TRUE(has_no_child());
}

// The numbers after "ocr" are the pages done and the total, here 0 of 2. The doubled backslash
// leaves the newline to the shell's printf.
const std::string progress_0_of_2 = "printf 'velloquin-pdf-text 1 ocr 0 2 0\\n'; ";
// The last number on the header line is the length in bytes of the text that follows it, 5 for
// "hello".
const std::string text_frame = "printf 'velloquin-pdf-text 1 text 3 0 2 5\\nhello'";

// The slow case sleeps 1 s, beyond the first 500 ms but within the grown 2.5 s. "exec sleep" takes
// over the shell's process, so killing the reader ends the sleep as well. The pieces case cuts
// reports in mid-word, and its "printf --" is needed because the format starts with a hyphen. The
// 31 bytes announced in the look-alike case are the report-shaped line with its newline, so it
// counts as text and calls no callback. In the last case the script prints its answer only if
// OMP_THREAD_LIMIT is 1; otherwise the read fails.
INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderProgress,
    ::testing::Values(
        progress_case{"SlowOcrWithinTheGrownDeadline",
                      progress_0_of_2 +
                          "sleep 1; printf 'velloquin-pdf-text 1 ocr 1 2 0\\nvelloquin-pdf-text 1 ocr 2 2 0\\n'; " +
                          text_frame,
                      1h,
                      "hello",
                      {{0, 2}, {1, 2}, {2, 2}}},
        progress_case{"DeadlineGrowsOnlyToTheLongest",
                      progress_0_of_2 + "exec sleep 60",
                      800ms,
                      "error: {} took longer than 800 ms to read; it may be damaged or built to exhaust PDF readers",
                      {{0, 2}}},
        progress_case{"DeadlineNamedAsGrown",
                      progress_0_of_2 + "exec sleep 60",
                      1h,
                      "error: {} took longer than 2.5 s to read; it may be damaged or built to exhaust PDF readers",
                      {{0, 2}}},
        progress_case{"ReportsInPiecesAreTakenWhole",
                      "printf 'velloquin-pdf-text 1 oc'; sleep 0.1; printf 'r 0 2 0\\nvelloquin'; sleep 0.1; "
                      "printf -- '-pdf-text 1 ocr 2 2 0\\n'; " +
                          text_frame,
                      1h,
                      "hello",
                      {{0, 2}, {2, 2}}},
        progress_case{"TextThatLooksLikeAReportIsText",
                      "printf 'velloquin-pdf-text 1 text 1 0 31\\nvelloquin-pdf-text 1 ocr 1 2 0\\n'",
                      1h,
                      "velloquin-pdf-text 1 ocr 1 2 0\n",
                      {}},
        progress_case{"GarbageBeforeTheFrame",
                      "printf 'velloquin-pdf-text 1 ocr x 2 0\\n'; " + text_frame,
                      1h,
                      "error: {} made the PDF reader fail (its answer was incomplete); it is probably damaged",
                      {}},
        progress_case{"ReaderGetsOneOpenMpThread", "[ \"$OMP_THREAD_LIMIT\" = 1 ] && " + text_frame, 1h, "hello", {}}),
    [](const ::testing::TestParamInfo<progress_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
