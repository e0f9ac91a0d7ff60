/*
 * Turns command line arguments into papers that each have their own essay file. Folders are first
 * replaced by the PDF files directly inside them; list_papers then derives a name and a text file
 * path from each paper's path. Names are unique within one list, without regard to files already
 * on disk, which essay_exists looks up separately. A folder that cannot be read or has no PDF ends
 * the expansion with an exception.
 */
#include "cli/paper_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/text_helpers.h"

namespace velloquin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view pdf_suffix = ".pdf";

bool ends_in_pdf(const std::string& name) {
    return name.size() >= pdf_suffix.size() &&
           lower_case(std::string_view(name).substr(name.size() - pdf_suffix.size())) == pdf_suffix;
}

std::vector<std::string> pdfs_in_folder(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) throw paper_list_error("cannot read the folder " + in_quotes(folder) + ": " + error.message());
    std::vector<std::string> names;
    // A failed increment sets the iterator to the end, so the loop stops and the check after it
    // reports the error instead of returning a partial list.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.front() == '.' || !ends_in_pdf(name)) continue;
        // A separate code: an entry whose type cannot be read is skipped and does not count as a
        // failure of the folder.
        std::error_code ignored;
        if (entries->is_regular_file(ignored)) names.push_back(name);
    }
    if (error) throw paper_list_error("cannot read the folder " + in_quotes(folder) + ": " + error.message());
    if (names.empty()) throw paper_list_error("the folder " + in_quotes(folder) + " holds no PDF file");
    // Directory order is unspecified; sorting keeps the numbering of namesakes the same from run
    // to run.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back((fs::path(folder) / name).string());
    return paths;
}

}  // namespace

// A path that cannot be examined counts as no folder, so it is passed on as a paper.
bool is_folder(const std::string& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

std::vector<std::string> expand_paper_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> papers;
    for (const std::string& argument : arguments) {
        if (!is_folder(argument)) {
            papers.push_back(argument);
            continue;
        }
        const std::vector<std::string> inside = pdfs_in_folder(argument);
        papers.insert(papers.end(), inside.begin(), inside.end());
    }
    return papers;
}

std::string paper_name(const std::string& paper_path) {
    std::string name = fs::path(paper_path).filename().string();
    // The strict comparison leaves a file called just ".pdf" its name, which would otherwise
    // become empty.
    if (name.size() > pdf_suffix.size() && ends_in_pdf(name)) name.resize(name.size() - pdf_suffix.size());
    return name;
}

std::vector<listed_paper> list_papers(const std::vector<std::string>& paper_paths, const std::string& output_folder) {
    // A paper's own name is its own even when a namesake comes first and
    // would otherwise take it as its " (2)".
    std::set<std::string> own_names;
    for (const std::string& path : paper_paths) own_names.insert(paper_name(path));
    std::set<std::string> taken;
    std::vector<listed_paper> papers;
    papers.reserve(paper_paths.size());
    for (const std::string& path : paper_paths) {
        const std::string base = paper_name(path);
        std::string name = base;
        for (int copy = 2; taken.count(name) != 0; ++copy) {
            name = base + " (" + std::to_string(copy) + ")";
            // base is already taken, so going back to it keeps the loop running. For a/x.pdf,
            // b/x.pdf and "x (2).pdf", the second paper skips "x (2)" and becomes "x (3)"; the
            // third keeps "x (2)".
            if (own_names.count(name) != 0) name = base;  // not free: try the next number
        }
        taken.insert(name);
        papers.push_back({path, name, (fs::path(output_folder) / (name + ".txt")).string()});
    }
    return papers;
}

bool essay_exists(const listed_paper& paper) {
    std::error_code ignored;
    return fs::exists(paper.essay_path, ignored);
}

}  // namespace velloquin
