/*
 * Checks how command-line arguments turn into a list of papers, in two stages.
 * expand_paper_arguments replaces a folder by the PDF files directly inside it and leaves other
 * arguments where they stood; list_papers then gives each path a distinct essay name and builds
 * the output path from it. The expansion tests work on scratch folders, while the naming table is
 * made of plain strings.
 */
#include "cli/paper_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;

TEST(PaperList, AFolderGivesItsPdfFilesInNameOrder) {
    scratch_folder folder("paper-list");
    const std::string papers = folder.file("papers");
    std::filesystem::create_directories(papers + "/inner");
    // Written out of name order, so creation order alone can't pass. The last four must all be
    // left out: wrong extension, leading dot, no extension, and a file one level down.
    for (const char* name : {"b.pdf", "A.PDF", "c.Pdf", "notes.txt", ".hidden.pdf", "pdf", "inner/deep.pdf"}) {
        write_whole_file(papers + "/" + name, "x");
    }
    std::filesystem::create_directory(papers + "/folder.pdf");  // a folder, not a paper
    // Never written to disk, like missing.pdf: an argument that is not a folder passes through
    // without having to exist.
    const std::string single = folder.file("single.pdf");

    const auto expanded = expand_paper_arguments({single, papers, "missing.pdf"});

    EXPECT_EQ(expanded, (std::vector<std::string>{single, papers + "/A.PDF", papers + "/b.pdf", papers + "/c.Pdf",
                                                  "missing.pdf"}));
}

TEST(PaperList, AFolderWithoutPapersIsAnError) {
    scratch_folder folder("paper-list-empty");
    write_whole_file(folder.file("notes.txt"), "x");
    const std::string root = folder.path().string();
    try {
        // The paper named first does not make up for the empty folder; the whole call fails.
        expand_paper_arguments({folder.file("a.pdf"), root});
        ADD_FAILURE() << "no error";
    } catch (const paper_list_error& e) {
        EXPECT_EQ(e.what(), "the folder \"" + root + "\" holds no PDF file");
    }
}

TEST(PaperList, EachEssayGetsItsOwnName) {
    struct naming_case {
        const char* what;
        std::vector<std::string> papers;
        std::vector<std::string> names;
    };
    // Own names are settled before numbers are handed out. In the third case b/p.pdf would become
    // "p (2)", but c/p (2).pdf owns that name, so it moves on to "p (3)". A bare ".pdf" stays
    // whole, as dropping the ending would leave no name.
    const std::vector<naming_case> cases = {
        {"the .pdf goes, in any case", {"a/x.pdf", "b/Y.PDF", "z.txt", "a/.pdf"}, {"x", "Y", "z.txt", ".pdf"}},
        {"namesakes are numbered in the order given", {"a/p.pdf", "b/p.pdf", "c/p.PDF"}, {"p", "p (2)", "p (3)"}},
        {"a paper keeps its own name when a namesake would take it",
         {"a/p.pdf", "b/p.pdf", "c/p (2).pdf"},
         {"p", "p (3)", "p (2)"}},
        {"the same file twice is two papers", {"p.pdf", "p.pdf"}, {"p", "p (2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto listed = list_papers(c.papers, "out");
        // Fatal on purpose, since the loop indexes the case's vectors by the size of the result.
        ASSERT_EQ(listed.size(), c.names.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].path, c.papers[i]);
            EXPECT_EQ(listed[i].name, c.names[i]);
            EXPECT_EQ(listed[i].essay_path, "out/" + c.names[i] + ".txt");
        }
    }
}

}  // namespace
}  // namespace velloquin
