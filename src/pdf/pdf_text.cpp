/*
 * Checks a PDF cheaply in this process, so that a plainly wrong file fails before a child is
 * started, then picks the reader command and hands over to the child reader.
 */
#include "pdf/pdf_text.h"

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "config/program_locations.h"
#include "pdf/pdf_file.h"
#include "pdf/pdf_text_child.h"

namespace velloquin {

pdf_text_result read_pdf_text(const std::string& file_path, const pdf_reader_settings& settings) {
    check_pdf_file(file_path);
    return read_checked_pdf_text(file_path, settings);
}

pdf_text_result read_checked_pdf_text(const std::string& file_path, const pdf_reader_settings& settings) {
    std::vector<std::string> command = settings.helper_command;
    // A configured command is used as it stands and the helper is not looked up; otherwise an
    // empty lookup result must stop here, before it becomes the program to run.
    if (command.empty()) {
        const std::string helper = locate_pdf_text_helper();
        if (helper.empty()) {
            throw run_error("cannot read " + in_quotes(file_path) + ": the PDF reader " +
                            std::string(pdf_text_helper_name) +
                            " is missing beside the program and in ../libexec/velloquin/; reinstall it");
        }
        command.push_back(helper);
    }
    return read_pdf_text_in_child(file_path, command, settings);
}

}  // namespace velloquin
