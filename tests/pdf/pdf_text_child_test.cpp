// Reading PDFs through velloquin-pdf-text: the same outcome as reading in
// this process, a decompression bomb stopped at the deadline, readers that
// crash or answer badly; after each, no child left and no descriptor leaked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/run_error.h"
#include "pdf/pdf_text.h"
#include "pdf/pdf_text_child.h"
#include "pdf/pdf_text_in_process.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string fixtures = VELLOQUIN_TEST_FIXTURES;

// The iterator holds the folder open while it runs, so its own descriptor is counted too. That
// adds the same one to each call: compare two counts with each other, and don't read one as the
// exact number of open descriptors.
std::size_t open_descriptor_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/dev/fd")) ++count;
    return count;
}

// Extraction stops at the first token that is not a number. Order and repeats are lost in the set:
// "3\n0\n1" gives {0, 1, 3}.
std::set<int> numbers_in(const std::string& text) {
    std::set<int> numbers;
    std::istringstream in(text);
    for (int number = 0; in >> number;) numbers.insert(number);
    return numbers;
}

// True when this process has no child, running or ended and not reaped.
bool has_no_child() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// The outcome of a read as one string: the result's fields, or the error.
std::string outcome_of(const std::function<pdf_text_result()>& read) {
    // Only run_error becomes part of the outcome. Another exception passes through, so a fault in
    // the test's setup cannot pass for a reader's answer.
    try {
        const pdf_text_result result = read();
        std::string starts;
        for (const std::size_t start : result.page_starts) starts += " " + std::to_string(start);
        // With two pages this reads, for example, "pages 2, without text 0, starting at 0 4: one
        // two". Counts and starts stand before the text, so two reads that agree only in their
        // text still compare as different. The number of pages read by OCR is not part of it.
        return "pages " + std::to_string(result.page_count) + ", without text " +
               std::to_string(result.pages_without_text) + ", starting at" + starts + ": " + result.text;
    } catch (const run_error& error) {
        return std::string("error: ") + error.what();
    }
}

pdf_reader_settings through_helper(std::chrono::milliseconds deadline = 120s) {
    const std::string helper = locate_pdf_text_helper();
    // GoogleTest's ASSERT macros work only in functions that return void, so a missing helper is
    // reported by an exception, which fails the calling test with this text.
    if (helper.empty()) throw std::runtime_error("velloquin-pdf-text is not beside the test program");
    return {{helper}, deadline};
}

// Deflate-compressed: `prefix` followed by `blanks` spaces.
std::string deflated(const std::string& prefix, std::size_t blanks) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::string packed;
    std::string out(1 << 16, '\0');
    const auto pump = [&](const std::string& in, int flush) {
        // zlib declares next_in without const unless told otherwise, although deflate only reads
        // from it; hence the cast.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        // A full output buffer means that deflate may hold more output, so it is called again with
        // an emptied buffer. Once it leaves room in the buffer, it has taken all the input, and
        // `in` may go away.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            // Only what this call produced is kept: with 65536 bytes offered and 65000 left over,
            // 536 are appended.
            packed.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    pump(prefix, Z_NO_FLUSH);
    const std::string block(1 << 20, ' ');
    // Spaces go in by whole blocks of 1 MiB, so `blanks` is rounded up to the next block. The
    // bomb's 100 << 20 makes exactly 100 rounds, and the uncompressed content is never in memory
    // as a whole.
    for (std::size_t done = 0; done < blanks; done += block.size()) pump(block, Z_NO_FLUSH);
    // No input is left here; Z_FINISH makes deflate write out what it still holds and the stream's
    // end. Without it the stream would be cut short.
    pump({}, Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

// A PDF of `objects` (object 1 the catalog) with a correct cross-reference table.
std::string pdf_of(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset must be taken before the object is appended, because the table points at the
        // first byte of "N 0 obj". Object 1 starts at 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One more than the number of objects, since the table begins with entry 0, the head of the
    // list of free objects, which the literal line here supplies.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // An entry must be exactly 20 bytes long, because readers find entries by multiplication.
        // Offset 9 becomes "0000000009 00000 n " and a newline: 10 + 1 + 5 + 1 + 1 + 1 + 1 bytes.
        const std::string digits = std::to_string(offset);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A decompression bomb: `pages` pages sharing one content stream that
// inflates to 100 MB, each page parsed anew (a file of about 100 KB).
std::string shared_inflation_bomb(int pages) {
    // The drawing operators come first and the spaces after them are mere white space to a PDF
    // parser. The page's text is therefore tiny, while reading it means inflating and scanning all
    // 104,857,600 spaces.
    const std::string content = deflated("BT /F1 12 Tf 72 700 Td (hello world) Tj ET", std::size_t{100} << 20);
    std::string kids;
    // Objects 1 to 4 are the catalog, the page tree, the font and the content stream, so pages are
    // numbered from 5: 50 pages are objects 5 to 54. The order in which `objects` is filled below
    // must keep to this.
    for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                        "<< /Length " + std::to_string(content.size()) +
                                            " /Filter /FlateDecode >>\nstream\n" + content + "\nendstream"};
    for (int i = 0; i < pages; ++i) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            "/Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>");
    }
    return pdf_of(objects);
}

TEST(PdfTextChild, ReaderIsBesideTheTestProgram) {
    const std::string helper = locate_pdf_text_helper();
    ASSERT_FALSE(helper.empty());
    // Compares the files themselves and not the spelling of their paths, so a symbolic link or a
    // "/../" on the way makes no difference.
    EXPECT_TRUE(std::filesystem::equivalent(helper, std::string(VELLOQUIN_BINARY_DIR) + "/bin/velloquin-pdf-text"));
}

// A file and how it is made; the reader must give what reading here gives.
struct same_outcome_case {
    const char* name;
    // A function and not a path, because the parameters are built before any test body runs, when
    // the case's scratch folder does not exist yet.
    std::function<std::string(const testing::scratch_folder&)> make_path;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would show the struct as raw bytes.
void PrintTo(const same_outcome_case& c, std::ostream* out) { *out << c.name; }

std::function<std::string(const testing::scratch_folder&)> fixture(const std::string& name) {
    return [name](const testing::scratch_folder&) { return fixtures + "/" + name; };
}

// The content is copied into the returned function, which is called long after this one has
// returned.
std::function<std::string(const testing::scratch_folder&)> written(std::string content) {
    return [content](const testing::scratch_folder& folder) {
        const std::string path = folder.file("input.pdf");
        testing::write_whole_file(path, content);
        return path;
    };
}

class SameOutcomeAsInProcess : public ::testing::TestWithParam<same_outcome_case> {};

TEST_P(SameOutcomeAsInProcess, ResultOrErrorIsIdentical) {
    const testing::scratch_folder folder(std::string("pdf-child-") + GetParam().name);
    const std::string path = GetParam().make_path(folder);
    const std::string here = outcome_of([&] { return read_pdf_text_in_process(path); });
    // Once with the helper named outright and a long deadline, then below with the default
    // settings. Both must match the read done in this process, errors included.
    EXPECT_EQ(outcome_of([&] { return read_pdf_text(path, through_helper()); }), here);
    EXPECT_EQ(outcome_of([&] { return read_pdf_text(path); }), here);
    EXPECT_TRUE(has_no_child());
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and no name twice.
INSTANTIATE_TEST_SUITE_P(
    Files, SameOutcomeAsInProcess,
    ::testing::Values(same_outcome_case{"SamplePaper", fixture("sample-paper.pdf")},
                      same_outcome_case{"OwnerPasswordOnly", fixture("encrypted-owner-password.pdf")},
                      same_outcome_case{"NeedsPassword", fixture("encrypted-needs-password.pdf")},
                      same_outcome_case{"BlankPagesBetween",
                                        written(testing::make_pdf({"", "first words", "", "last words", " "}))},
                      same_outcome_case{"OnlyBlankPages", written(testing::make_pdf({"", ""}))},
                      same_outcome_case{"Damaged", written("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\n")},
                      same_outcome_case{"NotAPdf", written("plain text\n")}),
    [](const ::testing::TestParamInfo<same_outcome_case>& info) { return std::string(info.param.name); });

TEST(PdfTextChild, DecompressionBombEndsInTheTimeoutErrorAndLeavesNothingBehind) {
    const testing::scratch_folder folder("pdf-child-bomb");
    const std::string bomb = folder.file("bomb.pdf");
    const std::string bomb_bytes = shared_inflation_bomb(50);
    testing::write_whole_file(bomb, bomb_bytes);
    // Counted once the bomb is written and just before the read, so that a difference afterwards
    // can only come from the read.
    const std::size_t descriptors = open_descriptor_count();

    try {
        read_pdf_text(bomb, through_helper(1s));
        FAIL() << "no error";
    } catch (const run_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "\"" + bomb + "\" took longer than 1 s to read; it may be damaged or built to exhaust PDF readers");
    }
    EXPECT_TRUE(has_no_child());
    EXPECT_EQ(open_descriptor_count(), descriptors);
    EXPECT_EQ(testing::read_whole_file(bomb), bomb_bytes);
    // The next paper reads as usual.
    EXPECT_THAT(read_pdf_text(fixtures + "/sample-paper.pdf", through_helper(1s)).text, HasSubstr("Abstract"));
}

// A stand-in reader (a shell script; the PDF's path is its $0) and the error
// it must end in; "{}" stands for the quoted path.
struct reader_case {
    const char* name;
    std::vector<std::string> command;
    std::string message;
};

void PrintTo(const reader_case& c, std::ostream* out) { *out << c.name; }

reader_case shell_reader(const char* name, const std::string& script, std::string message) {
    return {name, {"/bin/sh", "-c", script}, std::move(message)};
}

std::string with_path(std::string message, const std::string& path) {
    // Fills in each place: "{} took longer" with /tmp/a.pdf becomes "\"/tmp/a.pdf\" took longer".
    // A message without "{}", such as "bad, really", comes back unchanged.
    for (std::size_t at = message.find("{}"); at != std::string::npos; at = message.find("{}", at)) {
        message.replace(at, 2, "\"" + path + "\"");
    }
    return message;
}

class FailingReader : public ::testing::TestWithParam<reader_case> {};

TEST_P(FailingReader, EndsInOneErrorNamingTheFileAndLeavesNothingBehind) {
    const testing::scratch_folder folder(std::string("pdf-child-reader-") + GetParam().name);
    const std::string path = folder.file("paper.pdf");
    testing::write_pdf(path, {"some words"});
    const std::size_t descriptors = open_descriptor_count();
    try {
        // Short, because the two cases that never finish wait for all of it. The other scripts
        // must end well within it, or they would produce the timeout error instead of their own.
        const pdf_text_result result = read_pdf_text(path, {GetParam().command, 500ms});
        FAIL() << "no error; text: " << result.text;
    } catch (const run_error& error) {
        EXPECT_EQ(std::string(error.what()), with_path(GetParam().message, path));
    }
    EXPECT_TRUE(has_no_child());
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

// The last number is the length of the text in bytes, here 5 for "hello". The doubled backslash
// leaves \n for the shell's printf to turn into the newline that ends the header.
const std::string frame = "printf 'velloquin-pdf-text 1 text 1 0 5\\nhello'";
const std::string failed = "{} made the PDF reader fail (";
const std::string damaged = "); it is probably damaged";

// `$$` is the shell's own process number, so the signal ends the very child that was started.
// `exec sleep` replaces the shell, so no grandchild is left when the child is killed. A whole
// answer does not count if the reader then crashes, and a closed output does not count as the end
// while the process still runs. ShortAnswer promises 9 bytes and sends 5; "error 11" matches the
// 11 bytes of "bad, really".
INSTANTIATE_TEST_SUITE_P(
    Readers, FailingReader,
    ::testing::Values(
        shell_reader("Segfault", "kill -SEGV $$", failed + "it crashed: segmentation fault" + damaged),
        shell_reader("Abort", "kill -ABRT $$", failed + "it aborted, e.g. out of memory" + damaged),
        shell_reader("KilledFromOutside", "kill -KILL $$",
                     failed + "it was killed, e.g. by the system for using too much memory" + damaged),
        shell_reader("CrashAfterAWholeAnswer", frame + "; kill -SEGV $$",
                     failed + "it crashed: segmentation fault" + damaged),
        shell_reader("OutOfMemoryStatus", "exit 3", failed + "out of memory" + damaged),
        shell_reader("OtherStatus", "exit 7", failed + "exit status 7" + damaged),
        shell_reader("NoAnswer", "exit 0", failed + "its answer was incomplete" + damaged),
        shell_reader("Garbage", "echo hello", failed + "its answer was incomplete" + damaged),
        shell_reader("ShortAnswer", "printf 'velloquin-pdf-text 1 text 1 0 9\\nhello'",
                     failed + "its answer was incomplete" + damaged),
        shell_reader("SilentForever", "exec sleep 60",
                     "{} took longer than 500 ms to read; it may be damaged or built to exhaust PDF readers"),
        shell_reader("ClosesItsOutputButStays", frame + "; exec >&-; exec sleep 60",
                     "{} took longer than 500 ms to read; it may be damaged or built to exhaust PDF readers"),
        shell_reader("ReportsTheFilesError", "printf 'velloquin-pdf-text 1 error 11\\nbad, really'", "bad, really"),
        reader_case{"Missing",
                    {"/nonexistent/velloquin-pdf-text"},
                    "cannot run the PDF reader \"/nonexistent/velloquin-pdf-text\" for {}: No such file or directory"}),
    [](const ::testing::TestParamInfo<reader_case>& info) { return std::string(info.param.name); });

TEST(PdfTextChild, TheReadersWholeAnswerIsTheResult) {
    const testing::scratch_folder folder("pdf-child-answer");
    const std::string path = folder.file("paper.pdf");
    // The file's words differ from the script's, so "hello" can only have come from the answer.
    testing::write_pdf(path, {"other words"});
    const pdf_text_result result = read_pdf_text(path, {{"/bin/sh", "-c", frame}, 120s});
    EXPECT_EQ(result.text, "hello");
    EXPECT_EQ(result.page_count, 1);
    EXPECT_EQ(result.pages_without_text, 0);
}

TEST(PdfTextChild, ReaderGetsNoDescriptorButItsStandardStreams) {
    const testing::scratch_folder folder("pdf-child-descriptors");
    const std::string path = folder.file("paper.pdf");
    testing::write_pdf(path, {"words"});
    const std::string listing = folder.file("listing.txt");
    // Descriptors that any child inherits, whoever started it: those this
    // test program got without close-on-exec, and the three streams.
    std::set<int> expected = {0, 1, 2};
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        // A negative result means that the descriptor is no longer open. Those marked
        // close-on-exec vanish when the reader's program starts, so they are not expected there.
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) expected.insert(fd);
    }
    // Opening a file takes the lowest free number, so `ls` gets the first gap: 3 with {0, 1, 2} or
    // {0, 1, 2, 4}, and 4 with {0, 1, 2, 3}.
    int free_fd = 0;
    while (expected.count(free_fd) != 0) ++free_fd;
    expected.insert(free_fd);  // the one ls reads the folder through
    // The reader's end of its pipe is its standard output; the other end
    // stays here.
    EXPECT_THROW(read_pdf_text(path, {{"/bin/sh", "-c", "exec ls /proc/self/fd > '" + listing + "'"}, 120s}),
                 run_error);
    // The listing went to this file and not to standard output, so the read itself ended in an
    // error, as expected above. A number too many here would be a descriptor that leaked into the
    // reader.
    EXPECT_EQ(numbers_in(testing::read_whole_file(listing)), expected);
}

TEST(PdfTextChild, ThreadsReadingAtOnceEachGetTheirOwnText) {
    const testing::scratch_folder folder("pdf-child-threads");
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(folder.file("paper" + std::to_string(i) + ".pdf"));
        // Paper i has i + 1 pages of words marked with its own number, so a text, or a page count,
        // that reached the wrong thread shows up as a mismatch.
        testing::write_pdf(paths.back(),
                           std::vector<std::string>(i + 1, testing::numbered_words(50, "t" + std::to_string(i))));
    }
    // Sized before the threads start and never resized; each thread writes only its own element,
    // so no lock is needed.
    std::vector<std::string> mismatches(paths.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // `i` is copied because the loop goes on changing it. The rest is captured by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            const std::string expected = outcome_of([&] { return read_pdf_text_in_process(paths[i]); });
            for (int round = 0; round < 5; ++round) {
                const std::string got = outcome_of([&] { return read_pdf_text(paths[i], through_helper()); });
                if (got != expected) mismatches[i] = got;
            }
        });
    }
    // Joining must come before the checks: until then mismatches may still be written and children
    // may still be running.
    for (std::thread& thread : threads) thread.join();
    EXPECT_THAT(mismatches, ::testing::Each(""));
    EXPECT_TRUE(has_no_child());
}

TEST(PdfTextChild, ChecksThatNeedNoReaderComeFirst) {
    const testing::scratch_folder folder("pdf-child-checks");
    const std::string text_file = folder.file("notes.pdf");
    testing::write_whole_file(text_file, "not a pdf\n");
    // Had this reader been started, the outcome would be the error about a crash. An outcome equal
    // to the one from this process shows that the file was refused before that.
    const pdf_reader_settings crashing{{"/bin/sh", "-c", "kill -SEGV $$"}, 120s};
    for (const std::string& path : {text_file, folder.file("absent.pdf"), folder.path().string()}) {
        EXPECT_EQ(outcome_of([&] { return read_pdf_text(path, crashing); }),
                  outcome_of([&] { return read_pdf_text_in_process(path); }));
    }
}

}  // namespace
}  // namespace velloquin
