/*
 * Writes and parses the frames that carry results, errors and OCR progress from the reader process
 * to its parent. A frame is one header line of space-separated fields, the last being the body's
 * byte count, and then the body. The parent first takes progress frames off the front of what it
 * has received, and decodes the rest as a single final frame once the output has ended.
 */
#include "pdf/pdf_text_frame.h"

#include <vector>

#include "base/whole_number.h"
#include "pdf/page_starts.h"

namespace velloquin {
namespace {

constexpr std::string_view frame_tag = "velloquin-pdf-text 1 ";
// A progress frame's line is shorter: "velloquin-pdf-text 1 ocr 2147483647 2147483647 0".
constexpr std::size_t longest_progress_frame = 64;

std::string with_body(std::string head, std::string_view body) {
    head += ' ';
    head += std::to_string(body.size());
    head += '\n';
    head += body;
    return head;
}

// The space-separated words of `line`.
std::vector<std::string_view> fields_of(std::string_view line) {
    // Two spaces in a row give an empty field, but a space at the very end gives none.
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t end = line.find(' ');
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
    return fields;
}

}  // namespace

std::string encode_pdf_text_frame(const pdf_text_result& result) {
    const std::string starts = page_starts_text(result.page_starts);
    // Text "ab cd" with page starts 0 and 3 on two pages gives the fields "text 2 0 0 3 8" and the
    // body "0,3ab cd": 3 bytes of starts and 5 of text.
    std::string head = std::string(frame_tag) + "text " + std::to_string(result.page_count) + " " +
                       std::to_string(result.pages_without_text) + " " + std::to_string(result.pages_read_by_ocr) +
                       " " + std::to_string(starts.size());
    return with_body(std::move(head), starts + result.text);
}

std::string encode_ocr_progress_frame(int done, int total) {
    return with_body(std::string(frame_tag) + "ocr " + std::to_string(done) + " " + std::to_string(total), {});
}

std::string encode_pdf_error_frame(std::string_view message) {
    return with_body(std::string(frame_tag) + "error", message);
}

std::optional<pdf_text_answer> decode_pdf_text_frame(std::string_view frame) {
    if (frame.substr(0, frame_tag.size()) != frame_tag) return std::nullopt;
    frame.remove_prefix(frame_tag.size());
    const std::size_t line_end = frame.find('\n');
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> fields = fields_of(frame.substr(0, line_end));
    const std::string_view body = frame.substr(line_end + 1);
    const auto body_size = fields.empty() ? std::nullopt : number_in<std::size_t>(fields.back());
    // The count must match exactly, so both a truncated body and trailing bytes are refused.
    if (!body_size || *body_size != body.size()) return std::nullopt;

    pdf_text_answer answer;
    if (fields.size() == 2 && fields[0] == "error") {
        answer.error = std::string(body);
        return answer;
    }
    // The number of fields tells the text frames apart: 4 has no OCR count, 5 adds it, and 6 adds
    // the size of the page starts. Values a frame lacks become 0.
    if (fields.size() >= 4 && fields.size() <= 6 && fields[0] == "text") {
        const auto pages = number_in<int>(fields[1]);
        const auto without_text = number_in<int>(fields[2]);
        const auto read_by_ocr = fields.size() >= 5 ? number_in<int>(fields[3]) : std::optional<int>(0);
        const auto starts_size = fields.size() == 6 ? number_in<std::size_t>(fields[4]) : std::optional<std::size_t>(0);
        // The starts' size is checked against the body because substr throws when its position is
        // past the end.
        if (!pages || !without_text || !read_by_ocr || !starts_size || *starts_size > body.size()) return std::nullopt;
        const std::string_view text = body.substr(*starts_size);
        std::vector<std::size_t> starts;
        if (fields.size() == 6) {
            // Offsets are checked against the text alone, without the starts in front of it, and
            // there must be one for each page.
            auto read_starts = page_starts_from_text(body.substr(0, *starts_size), *pages, text.size());
            if (!read_starts) return std::nullopt;
            starts = std::move(*read_starts);
        }
        answer.succeeded = true;
        answer.result = {std::string(text), *pages, *without_text, *read_by_ocr, std::move(starts)};
        return answer;
    }
    return std::nullopt;
}

frame_start take_ocr_progress_frame(std::string& received, ocr_progress_report& report) {
    const std::size_t line_end = received.find('\n');
    if (line_end == std::string::npos || line_end > longest_progress_frame) {
        // Without a newline, 20 bytes may still become a progress frame, while 64 are already too
        // many for one.
        return received.size() < longest_progress_frame ? frame_start::incomplete : frame_start::final;
    }
    if (received.compare(0, frame_tag.size(), frame_tag) != 0 || line_end < frame_tag.size()) return frame_start::final;
    const std::vector<std::string_view> fields =
        fields_of(std::string_view(received).substr(frame_tag.size(), line_end - frame_tag.size()));
    // A text frame can have four fields too, so the first word decides.
    if (fields.size() != 4 || fields[0] != "ocr" || fields[3] != "0") return frame_start::final;
    const auto done = number_in<int>(fields[1]);
    const auto total = number_in<int>(fields[2]);
    if (!done || !total) return frame_start::final;
    // Bytes are removed only once the whole line has parsed; on the other outcomes `received` and
    // `report` stay untouched, which leaves the final frame whole for decoding.
    received.erase(0, line_end + 1);
    report = {*done, *total};
    return frame_start::progress;
}

}  // namespace velloquin
