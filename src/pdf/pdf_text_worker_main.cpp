// velloquin-pdf-text FILE: reads the text of one PDF and writes it as a frame
// (pdf_text_frame.h) on standard output. VelloQuin and velloquin-cli start it
// for every paper so that a hostile file, which can keep poppler busy for
// minutes or make it crash, costs a killed child instead of the program.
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
#include "text_helpers.h"

namespace {

// Enough for poppler on a 1000-page paper; a file that inflates past it
// makes allocations fail here instead of the machine swap.
constexpr rlim_t address_space_limit = rlim_t{1536} << 20;

void set_limit(int resource, rlim_t value) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < value) value = limit.rlim_max;
    limit.rlim_cur = value;
    limit.rlim_max = value;
    setrlimit(resource, &limit);
}

void lower_own_limits() {
    set_limit(RLIMIT_CORE, 0);  // a crash on a hostile file leaves no core dump behind
    if (!velloquin::built_with_sanitizers) set_limit(RLIMIT_AS, address_space_limit);
#if defined(__linux__)
    // Ends with the program that started it, should that one die first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velloquin-pdf-text FILE.pdf\n", stderr);
        return 2;
    }
    lower_own_limits();
    std::string frame;
    try {
        frame = velloquin::encode_pdf_text_frame(velloquin::read_pdf_text_in_process(argv[1]));
    } catch (const velloquin::run_error& error) {
        frame = velloquin::encode_pdf_error_frame(error.what());
    } catch (const std::bad_alloc&) {
        return velloquin::pdf_reader_out_of_memory_status;
    }
    return velloquin::write_all(STDOUT_FILENO, frame) == 0 ? 0 : 1;
}
