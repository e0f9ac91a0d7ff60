#include "summarize/text_file_sink.h"

#include <filesystem>
#include <system_error>

#include "base/output_file.h"
#include "base/run_error.h"

namespace velloquin {

void text_file_sink::check(const std::string& paper_path) const {
    // A FIFO, a device, a directory, a socket is never replaced by a file.
    check_output_path(path_);
    // Writing the essay over the paper itself would destroy the paper.
    std::error_code error;
    if (std::filesystem::equivalent(paper_path, path_, error)) {
        throw run_error("the output file \"" + path_ + "\" is the PDF being summarized; choose another output file");
    }
}

void text_file_sink::deliver(const std::string& essay) { write_file_atomically(path_, essay); }

}  // namespace velloquin
