/*
 * Writes small PDF files by hand, from text pages, scanned pages or a mix of both. Text is first
 * turned into one-byte font codes for all pages, which settles whether the font needs a Unicode
 * map, and object numbers are reserved in the same pass. Only then are the objects written, since
 * the page tree and the font come first in the file but refer to later objects. Each text page is
 * wrapped and shrunk until it fits, while a scan is compressed and stretched over its page. The
 * writer notes each object's byte offset for the closing xref table.
 */
#include "support/pdf_maker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <zlib.h>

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
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' '..'/'
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // '0'..'?'
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // '@'..'O'
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 'P'..'_'
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // '`'..'o'
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 'p'..'~'

// The width of the characters outside ASCII, which take the codes from 128 on.
constexpr int other_width = 556;
constexpr int first_other_code = 128;

// Takes font codes, one byte per character, not UTF-8. Codes below 32 and 127 have no entry in the
// table and must not get here: encode rejects them except tab and line feed, which wrap_lines
// removes. "Hi" at 11 pt is (722 + 222) * 11 / 1000 = 10.384 pt wide.
double text_width(std::string_view text, double font_size) {
    int units = 0;
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        units += code < first_other_code ? helvetica_widths[code - 32] : other_width;
    }
    return units * font_size / 1000.0;
}

// The characters outside ASCII on the text pages, each given a one-byte code
// from 128 on in the order they first appear; the font's ToUnicode map tells
// a reader which character a code stands for.
class font_codes {
public:
    // `text` (UTF-8) in the font's codes.
    std::string encode(const std::string& text) {
        std::string codes;
        for (std::size_t i = 0; i < text.size();) {
            // Moves i past the whole character, which is why the loop has no step of its own.
            const char32_t code_point = next_code_point(text, i);
            if ((code_point < 0x20 || code_point == 0x7F) && code_point != U'\n' && code_point != U'\t') {
                throw std::invalid_argument("make_pdf takes no control characters but tab and line feed");
            }
            codes += code_point < 0x80 ? static_cast<char>(code_point) : static_cast<char>(code_of(code_point));
        }
        return codes;
    }

    bool empty() const { return code_points_.empty(); }

    std::string to_unicode_map() const {
        std::string map =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
        // A bfchar block may hold at most 100 entries, so 128 characters take two blocks, of 100
        // and 28. If "é" is the first character outside ASCII, its entry is "<80> <00E9>". ASCII
        // codes need no entry, as the font's encoding already names them.
        for (std::size_t first = 0; first < code_points_.size(); first += 100) {
            const std::size_t last = std::min(first + 100, code_points_.size());
            map += std::to_string(last - first) + " beginbfchar\n";
            for (std::size_t i = first; i < last; ++i) {
                map +=
                    "<" + hex(first_other_code + static_cast<int>(i), 2) + "> <" + utf16_hex(code_points_[i]) + ">\n";
            }
            map += "endbfchar\n";
        }
        return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    }

private:
    static char32_t next_code_point(const std::string& text, std::size_t& i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        // Lead bytes 0x80 to 0xC1 get length 0 and are rejected: they are continuation bytes or
        // would start an overlong form.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) throw std::invalid_argument("make_pdf takes UTF-8 only");
        // The mask drops the length bits of the lead byte, and each later byte adds six bits. For
        // "é", 0xC3 & 0x1F gives 3, and 3 << 6 | 0x29 gives 0xE9.
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) throw std::invalid_argument("make_pdf takes UTF-8 only");
            code_point = (code_point << 6) | (byte(i + k) & 0x3F);
        }
        i += length;
        return code_point;
    }

    int code_of(char32_t code_point) {
        const auto found = std::find(code_points_.begin(), code_points_.end(), code_point);
        if (found != code_points_.end()) return first_other_code + static_cast<int>(found - code_points_.begin());
        // A further character would need code 256, which does not fit in the single byte that
        // encode writes.
        if (code_points_.size() == 256 - first_other_code) {
            throw std::invalid_argument("make_pdf takes at most 128 different characters outside ASCII");
        }
        code_points_.push_back(code_point);
        return first_other_code + static_cast<int>(code_points_.size()) - 1;
    }

    static std::string hex(unsigned value, int digits) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
        return buffer;
    }

    static std::string utf16_hex(char32_t code_point) {
        // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits give
        // D83D and lower ten bits DE00.
        if (code_point < 0x10000) return hex(code_point, 4);
        const char32_t value = code_point - 0x10000;
        return hex(0xD800 + (value >> 10), 4) + hex(0xDC00 + (value & 0x3FF), 4);
    }

    std::vector<char32_t> code_points_;  // code first_other_code + index
};

// The page text as lines no wider than the text area at `font_size`: words
// are separated by blanks and tabs; a line feed starts a new line.
std::vector<std::string> wrap_lines(const std::string& text, double font_size) {
    // Runs of blanks yield empty words and so collapse into one space. "a b\n\nc" gives the lines
    // "a b", "" and "c"; a line feed at the very end adds no further line.
    std::vector<std::string> lines;
    std::string line;
    bool line_open = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t stop = std::min(text.find_first_of(" \t\n", pos), text.size());
        const std::string word = text.substr(pos, stop - pos);
        if (!word.empty()) {
            const std::string wider = line.empty() ? word : line + " " + word;
            // A word is never split. One that is wider than the text area gets a line of its own,
            // which fits then rejects, so the font shrinks.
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
    // Each line, the last one too, is counted at the full line distance.
    if (static_cast<double>(lines.size()) * font_size * leading_factor > text_height) return false;
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return text_width(line, font_size) <= line_width; });
}

std::string pdf_string(const std::string& text) {
    std::string escaped = "(";
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= first_other_code) {
            char octal[8];
            // Codes from 128 on are written as octal escapes, which keeps the content stream in
            // ASCII: code 128 becomes \200. They have three digits each, so a digit that follows
            // in the text is not read as part of the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(ch));
            escaped += octal;
            continue;
        }
        if (ch == '(' || ch == ')' || ch == '\\') escaped.push_back('\\');
        escaped.push_back(ch);
    }
    return escaped + ")";
}

std::string format_number(double value) {
    char buffer[32];
    // Fixed notation, because PDF numbers may not have an exponent.
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The content stream showing `text`, at the largest font size (down from
// 11 pt) at which every line fits the page.
std::string page_content(const std::string& text) {
    // A blank page gets an empty content stream, not a text block without lines.
    if (text.find_first_not_of(" \t\n") == std::string::npos) return {};
    double font_size = largest_font_size;
    std::vector<std::string> lines = wrap_lines(text, font_size);
    // Lines are wrapped anew at each size, since smaller type puts more words on a line. The lower
    // bound ends the search for text that would fit at no size.
    while (!fits(lines, font_size) && font_size > 0.5) {
        font_size *= 0.9;
        lines = wrap_lines(text, font_size);
    }
    const double leading = font_size * leading_factor;
    // Td sets the first baseline one font size below the top margin, at 792 - 72 - 11 = 709 for 11
    // pt. TL sets the distance that each T* moves down, so an empty line needs just its T*.
    std::string content = "BT\n/F1 " + format_number(font_size) + " Tf\n" + format_number(leading) + " TL\n" +
                          format_number(margin) + " " + format_number(page_height - margin - font_size) + " Td\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) content += "T*\n";
        if (!lines[i].empty()) content += pdf_string(lines[i]) + " Tj\n";
    }
    return content + "ET\n";
}

// The font dictionary; with codes for characters outside ASCII, its
// widths go up to 255 and `to_unicode` is the object of its ToUnicode map.
std::string font_dictionary(bool other_codes, int to_unicode) {
    std::string widths = "[";
    for (std::size_t i = 0; i < helvetica_widths.size(); ++i) {
        widths += (i == 0 ? "" : " ") + std::to_string(helvetica_widths[i]);
    }
    // Starts at 127, although encode never produces that code, because the widths must run without
    // a gap from FirstChar to LastChar: 95 + 129 entries cover 32 to 255.
    for (int code = 127; other_codes && code <= 255; ++code) widths += " " + std::to_string(other_width);
    widths += "]";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar " +
           std::string(other_codes ? "255" : "126") + " /Widths " + widths +
           (other_codes ? " /ToUnicode " + std::to_string(to_unicode) + " 0 R" : "") + " >>";
}

// Collects numbered objects and writes the file with a correct xref table.
class pdf_writer {
public:
    // Numbers may come in any order, but each number up to the highest must be added before
    // finish, or its xref entry would keep offset 0. The offset is taken before the object is
    // appended, so it points at the object's first byte.
    void add_object(int number, const std::string& body) {
        if (offsets_.size() < static_cast<std::size_t>(number) + 1) offsets_.resize(number + 1, 0);
        offsets_[number] = out_.size();
        out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Call it once and last: it moves the collected bytes out of the writer.
    std::string finish(int root) {
        const std::size_t xref_offset = out_.size();
        out_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            char entry[32];
            // An xref entry must be exactly 20 bytes long, so the blank before the line feed has
            // to stay.
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets_[i]);
            out_ += entry;
        }
        out_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " + std::to_string(root) +
                " 0 R >>\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
        return std::move(out_);
    }

private:
    // The second line is a comment with four bytes above 127, the usual sign to other programs
    // that the file is binary.
    std::string out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets_{0};
};

std::string deflated(const std::string& bytes) {
    // compressBound gives room for the worst case; compress2 then sets size to the bytes really
    // used. Without the resize below, /Length would count unused zeros.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    packed.resize(size);
    return packed;
}

// A page object at `number` with its content stream (and image) after it;
// returns the next free object number.
struct page_writer {
    pdf_writer& writer;
    int number;

    // `text` in the font's codes.
    int operator()(const std::string& text) const {
        const std::string content = page_content(text);
        writer.add_object(number,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                          "<< /Font << /F1 3 0 R >> >> /Contents " +
                              std::to_string(number + 1) + " 0 R >>");
        // /Length counts the content alone. The content ends in a line feed of its own unless it
        // is empty, so endstream starts a new line.
        writer.add_object(number + 1,
                          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        return number + 2;
    }

    int operator()(const scanned_page& scan) const {
        const std::string width = format_number(scan.page_width);
        const std::string height = format_number(scan.page_height);
        // An image fills a unit square, which cm scales to the page's size in points; the pixel
        // counts matter only to the image object.
        const std::string content = "q " + width + " 0 0 " + height + " 0 0 cm /Scan Do Q\n";
        const std::string pixels = deflated(scan.pixels);
        writer.add_object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
                                      "] /Resources << /XObject << /Scan " + std::to_string(number + 2) +
                                      " 0 R >> >> /Contents " + std::to_string(number + 1) + " 0 R >>");
        writer.add_object(number + 1,
                          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        // The reader expects width * height bytes after inflating, one per pixel and row by row,
        // so scan.pixels must hold exactly that. The line feed before endstream is not part of
        // /Length.
        writer.add_object(number + 2, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(scan.width) +
                                          " /Height " + std::to_string(scan.height) +
                                          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                                          std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
        return number + 3;
    }
};

}  // namespace

std::string make_mixed_pdf(const std::vector<pdf_page>& pages) {
    // Objects: 1 catalog, 2 page tree, 3 font, then per page its page object,
    // its content stream and, for a scanned page, its image; last the
    // font's ToUnicode map when there is one.
    constexpr int first_page_object = 4;
    font_codes codes;
    std::vector<pdf_page> coded;
    std::vector<int> page_objects;
    int next = first_page_object;
    for (const pdf_page& page : pages) {
        const auto* text = std::get_if<std::string>(&page);
        coded.push_back(text != nullptr ? pdf_page(codes.encode(*text)) : page);
        page_objects.push_back(next);
        // Must match what page_writer writes: two objects for text, three for a scan. Text, scan,
        // text get 4, 6 and 9, which leaves 11 for the Unicode map.
        next += text != nullptr ? 2 : 3;
    }
    std::string kids;
    for (const int object : page_objects) kids += (kids.empty() ? "" : " ") + std::to_string(object) + " 0 R";
    pdf_writer writer;
    writer.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    // Needs the finished loop above: only then is it known whether any page has characters outside
    // ASCII and which number the map gets.
    writer.add_object(3, font_dictionary(!codes.empty(), next));
    for (std::size_t i = 0; i < coded.size(); ++i) std::visit(page_writer{writer, page_objects[i]}, coded[i]);
    if (!codes.empty()) {
        const std::string map = codes.to_unicode_map();
        writer.add_object(next, "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "endstream");
    }
    return writer.finish(1);
}

std::string make_pdf(const std::vector<std::string>& pages) {
    return make_mixed_pdf(std::vector<pdf_page>(pages.begin(), pages.end()));
}

void write_pdf(const std::string& path, const std::vector<std::string>& pages) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << make_pdf(pages);
    // The flush brings out write errors that the destructor would swallow; a failed open is caught
    // here as well, since the stream stays in its failed state.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

// Counts from 1: a count of 3 with prefix "w" gives "w1 w2 w3", and a count of 0 an empty string.
std::string numbered_words(std::size_t count, const std::string& prefix) {
    std::string words;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) words.push_back(' ');
        words += prefix + std::to_string(i);
    }
    return words;
}

}  // namespace velloquin::testing
