/*
 * Pins the exact wording of three functions that turn the outcome of a run into text. A table
 * drives finished_run_report, which joins what was spent, where the result went and the notes into
 * one line with "; " between the parts. The two later tests give notes_report and figures_note
 * small lists directly. Since whole strings are compared, a change to a separator or a plural
 * fails here.
 */
#include "window/run_report.h"

#include <gtest/gtest.h>

#include "window/window_test_support.h"

namespace velloquin {
namespace {

struct report_case {
    const char* name;
    // The fourth value decides whether tokens are mentioned: {4, 5265, 1327, true, 0} prints both
    // counts, while {1, 0, 0, false, 0} leaves them out. The last is the number of reused answers.
    chat_totals spent;
    // Empty means no output file, which reads as "not saved".
    const char* saved_to;
    std::vector<std::string> notes;
    const char* text;
    bool warning;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// report_case.
void PrintTo(const report_case& c, std::ostream* out) { *out << c.name; }

class FinishedRunReport : public ::testing::TestWithParam<report_case> {};

TEST_P(FinishedRunReport, SaysWhatTheRunCostWhereItsEssayWentAndWhatItWarnedAbout) {
    const report_case& c = GetParam();
    const run_report report = finished_run_report(c.spent, QString::fromUtf8(c.saved_to), c.notes);
    EXPECT_EQ(report.text, QString::fromUtf8(c.text));
    EXPECT_EQ(report.warning, c.warning);
}

// Holds quotes and a "; " of its own, which must come through the joining unchanged.
const std::string journal_fault = "warning: journal \"/j.sqlite3\": disk I/O error; going on without it";

// Reused answers change the wording: "1 request sent, 3 answers reused" against "1 request, no
// answers reused". In the last row a real newline and an escape byte must come out as the visible
// \n and \x1b.
INSTANTIATE_TEST_SUITE_P(
    table, FinishedRunReport,
    ::testing::Values(
        report_case{"SavedWithTokens",
                    {4, 5265, 1327, true, 0},
                    "/p/essay.txt",
                    {},
                    "4 requests, 5265 prompt tokens, 1327 completion tokens, no answers reused; saved to /p/essay.txt",
                    false},
        report_case{
            "NoOutputFileAndNoUsage", {1, 0, 0, false, 0}, "", {}, "1 request, no answers reused; not saved", false},
        report_case{"NothingSent", {}, "", {}, "0 requests, no answers reused; not saved", false},
        report_case{"AnswersReused",
                    {1, 10, 5, true, 3},
                    "/p/essay.txt",
                    {"reused 3 of 3 summaries"},
                    "1 request sent, 3 answers reused, 10 prompt tokens, 5 completion tokens; saved to /p/essay.txt; "
                    "reused 3 of 3 summaries",
                    false},
        report_case{"AJournalFault",
                    {2, 0, 0, false, 0},
                    "",
                    {journal_fault},
                    "2 requests, no answers reused; not saved; warning: journal \"/j.sqlite3\": disk I/O error; going "
                    "on without it",
                    true},
        report_case{
            "ControlCharactersStayOnOneLine",
            {1, 0, 0, false, 0},
            "/p/odd\nname.txt",
            {"warning: 1 of 2 pages of \"/p/a\x1b[31m.pdf\" have no extractable text; the summary will miss them"},
            "1 request, no answers reused; saved to /p/odd\\nname.txt; warning: 1 of 2 pages of \"/p/a\\x1b[31m.pdf\" "
            "have no extractable text; the summary will miss them",
            true}),
    [](const auto& info) { return std::string(info.param.name); });

// One warning among ordinary notices is enough to set the flag, even when it comes last.
TEST(NotesReport, ShowsTheNoticesSoFar) {
    EXPECT_EQ(notes_report({}).text, "");
    const run_report report = notes_report({"reused 2 of 4 summaries", journal_fault});
    EXPECT_EQ(report.text.toStdString(), "reused 2 of 4 summaries; " + journal_fault);
    EXPECT_TRUE(report.warning);
    EXPECT_FALSE(notes_report({"reused 2 of 4 summaries"}).warning);
}

TEST(FiguresNote, CountsTheFiguresThePaperDoesNotState) {
    const auto figures = [](std::vector<figure_status> statuses) {
        std::vector<checked_figure> checked;
        // Entries differ in status alone, so two not_found with the same "1" still count as 2.
        for (const figure_status status : statuses) checked.push_back({"1", 0, 1, status, {}});
        return checked;
    };
    using enum figure_status;
    EXPECT_EQ(figures_note(figures({})), "");
    EXPECT_EQ(figures_note(figures({found, converted})), "");
    EXPECT_EQ(figures_note(figures({found, not_found})), "1 figure not found in the paper");
    EXPECT_EQ(figures_note(figures({not_found, converted, not_found})), "2 figures not found in the paper");
}

}  // namespace
}  // namespace velloquin
