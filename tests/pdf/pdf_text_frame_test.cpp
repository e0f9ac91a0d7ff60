// The reader's answer as it crosses the pipe: what is written is read back
// whole, page starts included; a frame that does not add up is no answer.

#include "pdf/pdf_text_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloquin {
namespace {

TEST(PdfTextFrame, GivesBackTheTextItsCountsAndWherePagesStart) {
    for (const pdf_text_result& sent :
         {pdf_text_result{"one two three", 3, 0, 0, {0, 4, 8}}, pdf_text_result{"a  c", 3, 1, 2, {0, 2, 3}},
          pdf_text_result{"", 1, 1, 0, {0}}}) {
        const auto answer = decode_pdf_text_frame(encode_pdf_text_frame(sent));
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->succeeded);
        EXPECT_EQ(answer->result.text, sent.text);
        EXPECT_EQ(answer->result.page_count, sent.page_count);
        EXPECT_EQ(answer->result.pages_without_text, sent.pages_without_text);
        EXPECT_EQ(answer->result.pages_read_by_ocr, sent.pages_read_by_ocr);
        EXPECT_EQ(answer->result.page_starts, sent.page_starts);
    }
}

TEST(PdfTextFrame, ReadsTheFramesWithoutPageStarts) {
    struct old_frame {
        const char* frame;
        int read_by_ocr;
    };
    for (const auto& c : {old_frame{"velloquin-pdf-text 1 text 3 0 5\nhello", 0},
                          old_frame{"velloquin-pdf-text 1 text 3 0 2 5\nhello", 2}}) {
        const auto answer = decode_pdf_text_frame(c.frame);
        ASSERT_TRUE(answer.has_value()) << c.frame;
        EXPECT_EQ(answer->result.text, "hello");
        EXPECT_EQ(answer->result.pages_read_by_ocr, c.read_by_ocr);
        EXPECT_TRUE(answer->result.page_starts.empty());
    }
}

TEST(PdfTextFrame, RefusesPageStartsThatDoNotFitTheText) {
    for (const char* frame : {
             "velloquin-pdf-text 1 text 2 0 0 3 8\n0,2hello",     // right
             "velloquin-pdf-text 1 text 3 0 0 3 8\n0,2hello",     // three pages, two starts
             "velloquin-pdf-text 1 text 2 0 0 3 8\n1,2hello",     // the first page starts later
             "velloquin-pdf-text 1 text 2 0 0 3 8\n0,9hello",     // past the text
             "velloquin-pdf-text 1 text 3 0 0 5 10\n0,3,2hello",  // backwards
             "velloquin-pdf-text 1 text 2 0 0 9 8\n0,2hello",     // more starts than body
             "velloquin-pdf-text 1 text 2 0 0 3 8\n0;2hello",     // not numbers
         }) {
        const bool first = frame == std::string("velloquin-pdf-text 1 text 2 0 0 3 8\n0,2hello");
        EXPECT_EQ(decode_pdf_text_frame(frame).has_value(), first) << frame;
    }
}

}  // namespace
}  // namespace velloquin
