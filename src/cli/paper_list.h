#pragma once
// The papers of a velloquin-cli command line: PDF files and folders expanded
// into one list, each paper with the name and file of its essay.

#include <stdexcept>
#include <string>
#include <vector>

namespace velloquin {

struct listed_paper {
    std::string path;        // the PDF as given, or folder + file name
    std::string name;        // unique within the list: "attention", "attention (2)"
    std::string essay_path;  // <output folder>/<name>.txt
};

// A folder argument that gives no paper (unreadable, or without any PDF).
struct paper_list_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool is_folder(const std::string& path);

// Every argument in order; a folder stands for the files directly inside it
// whose names end in ".pdf" in any case and do not start with a dot (as the
// shell's *.pdf would, but also taking ".PDF"), sorted by name byte by byte.
// Any other argument is taken as a paper, checked when it is read.
// Throws paper_list_error.
std::vector<std::string> expand_paper_arguments(const std::vector<std::string>& arguments);

// The file name of `paper_path` without a final ".pdf" (any case).
std::string paper_name(const std::string& paper_path);

// The papers with their essay files in `output_folder`. A name met before
// gets " (2)", " (3)", ... in the order given, never one already taken.
std::vector<listed_paper> list_papers(const std::vector<std::string>& paper_paths, const std::string& output_folder);

// Whether the essay file of `paper` is there already: what --skip-existing
// skips.
bool essay_exists(const listed_paper& paper);

}  // namespace velloquin
