// velloquin-pdf-text [--ocr=LANGUAGES] FILE: reads the text of one PDF and
// writes it as a frame (pdf_text_frame.h) on standard output. VelloQuin and
// velloquin-cli start it for every paper so that a hostile file, which can
// keep poppler or Tesseract busy for minutes or make them crash, costs a
// killed child instead of the program.
//
// With --ocr, pages without a text layer are read by OCR in LANGUAGES
// (Tesseract codes joined by '+'), one thread per core (at most
// most_ocr_threads); progress frames go out as pages are done. The program
// that starts it sets OMP_THREAD_LIMIT=1.
//
// Exit status 0 with a frame: the text, or the file's one-line error.
// Anything else (a signal, another status) is the reader's own failure.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#if defined(__linux__)
#include <sys/prctl.h>
#include <csignal>
#endif

#include "base/run_error.h"
#include "base/write_all.h"
#include "pdf/pdf_text_frame.h"
#include "pdf/pdf_text_in_process.h"
#include "pdf/sanitizer_build.h"
#include "pdf/scanned_pages.h"

namespace {

// Enough for poppler on a 1000-page paper; a file that inflates past it
// makes allocations fail here instead of the machine swap. Once OCR starts,
// the limit grows by ocr_thread_address_space for each of its threads.
constexpr rlim_t address_space_limit = rlim_t{1536} << 20;

rlim_t ocr_address_space() {
    return rlim_t{velloquin::ocr_thread_address_space} * static_cast<rlim_t>(velloquin::ocr_thread_count());
}

// Sets the soft limit to `value` and the hard limit to `most`, neither above
// the hard limit this process got.
void set_limit(int resource, rlim_t value, rlim_t most) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return;
    if (limit.rlim_max != RLIM_INFINITY) {
        value = std::min(value, limit.rlim_max);
        most = std::min(most, limit.rlim_max);
    }
    limit.rlim_cur = value;
    limit.rlim_max = most;
    setrlimit(resource, &limit);
}

// `ocr`: the hard limit leaves room for raise_limit_for_ocr.
void lower_own_limits(bool ocr) {
    set_limit(RLIMIT_CORE, 0, 0);  // a crash on a hostile file leaves no core dump behind
    if (!velloquin::built_with_sanitizers) {
        set_limit(RLIMIT_AS, address_space_limit, address_space_limit + (ocr ? ocr_address_space() : 0));
    }
#if defined(__linux__)
    // Ends with the program that started it, should that one die first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

void raise_limit_for_ocr() {
    if (velloquin::built_with_sanitizers) return;
    const rlim_t raised = address_space_limit + ocr_address_space();
    set_limit(RLIMIT_AS, raised, raised);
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
            if (done == 0) raise_limit_for_ocr();  // before any OCR thread starts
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
