#include "pdf_maker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace velloquin::testing {
namespace {

// US Letter, one-inch margins.
constexpr double page_width = 612;
constexpr double page_height = 792;
constexpr double margin = 72;
constexpr double line_width = page_width - 2 * margin;
constexpr double text_height = page_height - 2 * margin;
constexpr double largest_font_size = 11;
constexpr double leading_factor = 1.25;  // line distance / font size

// Advance widths of Helvetica for the characters 32..126 in WinAnsiEncoding,
// in thousandths of the font size (the font's published metrics). They are
// also written into the font dictionary, so wrapping and extraction agree.
constexpr std::array<int, 95> helvetica_widths = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' '..'/'
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // '0'..'?'
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // '@'..'O'
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 'P'..'_'
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // '`'..'o'
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 'p'..'~'

double text_width(std::string_view text, double font_size) {
    int units = 0;
    for (const char ch : text) units += helvetica_widths[static_cast<unsigned char>(ch) - 32];
    return units * font_size / 1000.0;
}

void check_printable(const std::string& text) {
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 || byte > 0x7E) && ch != '\n' && ch != '\t') {
            throw std::invalid_argument("make_pdf takes printable ASCII, tab and line feed only");
        }
    }
}

// The page text as lines no wider than the text area at `font_size`: words
// are separated by blanks and tabs; a line feed starts a new line.
std::vector<std::string> wrap_lines(const std::string& text, double font_size) {
    std::vector<std::string> lines;
    std::string line;
    bool line_open = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t stop = std::min(text.find_first_of(" \t\n", pos), text.size());
        const std::string word = text.substr(pos, stop - pos);
        if (!word.empty()) {
            const std::string wider = line.empty() ? word : line + " " + word;
            if (!line.empty() && text_width(wider, font_size) > line_width) {
                lines.push_back(line);
                line = word;
            } else {
                line = wider;
            }
            line_open = true;
        }
        if (stop < text.size() && text[stop] == '\n') {
            lines.push_back(line);  // an empty line for an empty paragraph
            line.clear();
            line_open = false;
        }
        pos = stop + 1;
    }
    if (line_open) lines.push_back(line);
    return lines;
}

bool fits(const std::vector<std::string>& lines, double font_size) {
    if (static_cast<double>(lines.size()) * font_size * leading_factor > text_height) return false;
    return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return text_width(line, font_size) <= line_width;
    });
}

std::string pdf_string(const std::string& text) {
    std::string escaped = "(";
    for (const char ch : text) {
        if (ch == '(' || ch == ')' || ch == '\\') escaped.push_back('\\');
        escaped.push_back(ch);
    }
    return escaped + ")";
}

std::string format_number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The content stream showing `text`, at the largest font size (down from
// 11 pt) at which every line fits the page.
std::string page_content(const std::string& text) {
    if (text.find_first_not_of(" \t\n") == std::string::npos) return {};
    double font_size = largest_font_size;
    std::vector<std::string> lines = wrap_lines(text, font_size);
    while (!fits(lines, font_size) && font_size > 0.5) {
        font_size *= 0.9;
        lines = wrap_lines(text, font_size);
    }
    const double leading = font_size * leading_factor;
    std::string content = "BT\n/F1 " + format_number(font_size) + " Tf\n" + format_number(leading) +
                          " TL\n" + format_number(margin) + " " +
                          format_number(page_height - margin - font_size) + " Td\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) content += "T*\n";
        if (!lines[i].empty()) content += pdf_string(lines[i]) + " Tj\n";
    }
    return content + "ET\n";
}

std::string font_widths() {
    std::string widths = "[";
    for (std::size_t i = 0; i < helvetica_widths.size(); ++i) {
        widths += (i == 0 ? "" : " ") + std::to_string(helvetica_widths[i]);
    }
    return widths + "]";
}

// Collects numbered objects and writes the file with a correct xref table.
class pdf_writer {
public:
    void add_object(int number, const std::string& body) {
        if (offsets_.size() < static_cast<std::size_t>(number) + 1) offsets_.resize(number + 1, 0);
        offsets_[number] = out_.size();
        out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    std::string finish(int root) {
        const std::size_t xref_offset = out_.size();
        out_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets_[i]);
            out_ += entry;
        }
        out_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
                std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref_offset) +
                "\n%%EOF\n";
        return std::move(out_);
    }

private:
    std::string out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets_{0};
};

}  // namespace

std::string make_pdf(const std::vector<std::string>& pages) {
    for (const std::string& page : pages) check_printable(page);
    // Objects: 1 catalog, 2 page tree, 3 font, then per page its page object
    // and its content stream.
    constexpr int first_page_object = 4;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        kids += (i == 0 ? "" : " ") + std::to_string(first_page_object + 2 * i) + " 0 R";
    }
    pdf_writer writer;
    writer.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                             std::to_string(pages.size()) + " >>");
    writer.add_object(3,
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                      "/WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths " +
                          font_widths() + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int page_object = first_page_object + 2 * static_cast<int>(i);
        const std::string content = page_content(pages[i]);
        writer.add_object(page_object,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                          "<< /Font << /F1 3 0 R >> >> /Contents " +
                              std::to_string(page_object + 1) + " 0 R >>");
        writer.add_object(page_object + 1, "<< /Length " + std::to_string(content.size()) +
                                               " >>\nstream\n" + content + "endstream");
    }
    return writer.finish(1);
}

void write_pdf(const std::string& path, const std::vector<std::string>& pages) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << make_pdf(pages);
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

std::string numbered_words(std::size_t count, const std::string& prefix) {
    std::string words;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) words.push_back(' ');
        words += prefix + std::to_string(i);
    }
    return words;
}

}  // namespace velloquin::testing
