// velloquin-pdf-text [--ocr=LANGUAGES] FILE: reads the text of one PDF and
// writes it as a frame (pdf_text_frame.h) on standard output. VelloQuin and
// velloquin-cli start it for every paper so that a hostile file, which can
// keep poppler or Tesseract busy for minutes or make them crash, costs a
// killed child instead of the program.
//
// With --ocr, pages without a text layer are read by OCR in LANGUAGES
// (Tesseract codes joined by '+'), one thread per core; progress frames go
// out as pages are done. The program that starts it sets OMP_THREAD_LIMIT=1.
//
// Exit status 0 with a frame: the text, or the file's one-line error.
// Anything else (a signal, another status) is the reader's own failure.

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#endif

#include "pdf_text_in_process.h"
#include "pdf_text_frame.h"
#include "run_error.h"
#include "sanitizer_build.h"
#include "scanned_pages.h"
#include "text_helpers.h"

namespace {

// Enough for poppler on a 1000-page paper; a file that inflates past it
// makes allocations fail here instead of the machine swap. OCR adds
// ocr_thread_address_space for each of its threads.
constexpr rlim_t address_space_limit = rlim_t{1536} << 20;

void set_limit(int resource, rlim_t value) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < value) value = limit.rlim_max;
    limit.rlim_cur = value;
    limit.rlim_max = value;
    setrlimit(resource, &limit);
}

void lower_own_limits(bool ocr) {
    set_limit(RLIMIT_CORE, 0);  // a crash on a hostile file leaves no core dump behind
    const rlim_t ocr_space = ocr ? rlim_t{velloquin::ocr_thread_address_space} *
                                       static_cast<rlim_t>(velloquin::ocr_thread_count())
                                 : 0;
    if (!velloquin::built_with_sanitizers) set_limit(RLIMIT_AS, address_space_limit + ocr_space);
#if defined(__linux__)
    // Ends with the program that started it, should that one die first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

constexpr std::string_view ocr_option = "--ocr=";

}  // namespace

int main(int argc, char** argv) {
    const bool ocr = argc == 3 && std::string_view(argv[1]).substr(0, ocr_option.size()) == ocr_option;
    if (argc != 2 && !ocr) {
        std::fputs("usage: velloquin-pdf-text [--ocr=LANGUAGES] FILE.pdf\n", stderr);
        return 2;
    }
    lower_own_limits(ocr);
    velloquin::ocr_request request;
    if (ocr) {
        request.languages = std::string(argv[1] + ocr_option.size());
        request.progress = [](int done, int total) {
            velloquin::write_all(STDOUT_FILENO, velloquin::encode_ocr_progress_frame(done, total));
        };
    }
    std::string frame;
    try {
        frame = velloquin::encode_pdf_text_frame(velloquin::read_pdf_text_in_process(argv[argc - 1], request));
    } catch (const velloquin::run_error& error) {
        frame = velloquin::encode_pdf_error_frame(error.what());
    } catch (const std::bad_alloc&) {
        return velloquin::pdf_reader_out_of_memory_status;
    }
    return velloquin::write_all(STDOUT_FILENO, frame) == 0 ? 0 : 1;
}
