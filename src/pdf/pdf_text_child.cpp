/*
 * Runs the PDF reader as a child process and turns what it writes on a pipe, and how it ends, into
 * a result or a run_error. While bytes arrive, the progress object strips OCR reports off the
 * front of the buffer and hands back the deadline, which the first report may move. After end of
 * file the wait status is judged first, and then the one final frame left in the buffer is
 * decoded. Cancelling, passing the deadline or answering too much ends the run with an exception
 * instead.
 */
#include "pdf/pdf_text_child.h"

#include <sys/wait.h>
#include <algorithm>
#include <csignal>
#include <system_error>

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "config/program_locations.h"
#include "pdf/child_process.h"
#include "pdf/pdf_text_frame.h"
#include "pdf/sanitizer_build.h"

namespace velloquin {
namespace {

// More text than any paper has: a reader answering more is not believed.
constexpr std::size_t answer_limit = std::size_t{1} << 30;

std::string signal_reason(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "it crashed: segmentation fault";
        case SIGBUS: return "it crashed: bus error";
        case SIGILL: return "it crashed: illegal instruction";
        case SIGFPE: return "it crashed: arithmetic error";
        case SIGABRT: return "it aborted, e.g. out of memory";
        case SIGKILL: return "it was killed, e.g. by the system for using too much memory";
        case SIGXCPU: return "it used too much processor time";
        default: return "it was ended by signal " + std::to_string(signal_number);
    }
}

std::string reader_failed(const std::string& file_path, const std::string& reason) {
    return in_quotes(file_path) + " made the PDF reader fail (" + reason + "); it is probably damaged";
}

// The reader's progress frames as they arrive: passed on, and the deadline
// grown once the reader says how many pages OCR will read.
class reader_progress {
public:
    // Time counts from construction, so starting the child is included. `settings` is kept by
    // reference and must outlive this object.
    explicit reader_progress(const pdf_reader_settings& settings)
        : settings_(settings), started_(std::chrono::steady_clock::now()), deadline_(settings.deadline) {}

    std::chrono::milliseconds deadline() const { return deadline_; }
    std::chrono::steady_clock::time_point give_up_at() const { return started_ + deadline_; }

    // Takes the progress frames off the front of `received`; returns the deadline.
    std::chrono::steady_clock::time_point take(std::string& received) {
        ocr_progress_report report;
        frame_start start = frame_start::progress;
        // One read can bring several progress frames, hence the loop. Once the final frame has
        // begun, the flag keeps later calls from looking at the growing answer again.
        while (!final_started_ && (start = take_ocr_progress_frame(received, report)) == frame_start::progress) {
            // Only the first report moves the deadline; later ones cannot push it out further.
            if (!ocr_counted_) grow_deadline(report.total);
            if (settings_.ocr_progress) settings_.ocr_progress(report.done, report.total);
        }
        final_started_ = final_started_ || start == frame_start::final;
        return give_up_at();
    }

private:
    void grow_deadline(int ocr_pages) {
        ocr_counted_ = true;
        // The cap is never below the plain deadline, so a deadline set longer than
        // longest_deadline is not shortened by OCR.
        const auto longest = std::max(settings_.longest_deadline, settings_.deadline);
        const auto per_page = settings_.ocr_time_per_page.count();
        // With the default times, 20 pages give 120 + 20 * 15 = 420 seconds, and 1000 pages give
        // 15120, cut to 3600. The clamp makes a negative count add nothing and bounds the product
        // for a huge one.
        const auto grown = settings_.deadline.count() + per_page * std::clamp(ocr_pages, 0, 1'000'000);
        deadline_ = std::min(longest, std::chrono::milliseconds(grown));
    }

    const pdf_reader_settings& settings_;
    const std::chrono::steady_clock::time_point started_;
    std::chrono::milliseconds deadline_;
    bool ocr_counted_ = false;
    bool final_started_ = false;
};

}  // namespace

std::string locate_pdf_text_helper() {
    return locate_helper_program(current_location_facts(nullptr), std::string(pdf_text_helper_name));
}

// The out-of-memory status is tested before the general non-zero case, which would otherwise
// report it as "exit status 3".
std::string describe_reader_failure(const std::string& file_path, int status) {
    std::string reason;
    if (WIFSIGNALED(status)) {
        reason = signal_reason(WTERMSIG(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == pdf_reader_out_of_memory_status) {
        reason = "out of memory";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        reason = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (!WIFEXITED(status)) {
        reason = "wait status " + std::to_string(status);
    }
    return reason.empty() ? std::string() : reader_failed(file_path, reason);
}

std::vector<std::string> pdf_reader_arguments(const std::string& file_path, const ocr_settings& ocr) {
    std::vector<std::string> arguments;
    if (ocr.enabled) arguments.push_back("--ocr=" + ocr.languages);
    arguments.push_back(file_path);
    return arguments;
}

pdf_text_result read_pdf_text_in_child(const std::string& file_path, const std::vector<std::string>& command,
                                       const pdf_reader_settings& settings) {
    std::vector<std::string> argv = command;
    for (std::string& argument : pdf_reader_arguments(file_path, settings.ocr)) argv.push_back(std::move(argument));
    // Tesseract's OpenMP threads would only spin beside the reader's own
    // threads, one per core: one thread per Tesseract instance.
    const std::vector<std::string> environment = environment_with({"OMP_THREAD_LIMIT=1"});

    reader_progress progress(settings);
    std::string answer;
    read_outcome outcome = read_outcome::complete;
    std::optional<int> status;
    try {
        // The pipe is declared before the reader, so on leaving the block the reader is destroyed
        // first.
        pipe_ends pipe = make_pipe();
        child_process reader(argv, {pipe.write_end.get(), built_with_sanitizers}, &environment);
        pipe.write_end.reset();  // the child holds the only writer: its end is our end of file
        outcome = read_until_end(pipe.read_end.get(), answer, progress.give_up_at(), answer_limit, settings.cancelled,
                                 [&progress](std::string& received) { return progress.take(received); });
        // End of file shows only that the output was closed; the process may still be running, so
        // it gets the rest of the same, perhaps grown, deadline to exit. No status by then counts
        // as taking too long.
        if (outcome == read_outcome::complete) status = reader.wait_until(progress.give_up_at());
    } catch (const std::system_error& error) {
        throw run_error("cannot run the PDF reader " + in_quotes(argv.front()) + " for " + in_quotes(file_path) + ": " +
                        error.code().message());
    }
    // Leaving the block above killed and reaped a reader still running.
    if (outcome == read_outcome::cancelled) throw run_cancelled();
    if (outcome == read_outcome::timed_out || (outcome == read_outcome::complete && !status)) {
        throw run_error(in_quotes(file_path) + " took longer than " + seconds_text(progress.deadline()) +
                        " to read; it may be damaged or built to exhaust PDF readers");
    }
    if (outcome == read_outcome::too_large) throw run_error(reader_failed(file_path, "its answer was too large"));
    // The status comes before the answer: a reader that wrote a whole frame and then crashed still
    // counts as failed.
    if (const std::string failure = describe_reader_failure(file_path, *status); !failure.empty()) {
        throw run_error(failure);
    }
    // Progress frames are gone from the buffer by now; a cut-off frame or extra bytes after it
    // give nullopt.
    const auto decoded = decode_pdf_text_frame(answer);
    if (!decoded) throw run_error(reader_failed(file_path, "its answer was incomplete"));
    // The reader's own message is passed on unchanged, without the wording for a failed reader.
    if (!decoded->succeeded) throw run_error(decoded->error);
    return decoded->result;
}

}  // namespace velloquin
