#include "figures/page_columns.h"

#include <vector>

namespace velloquin {
namespace {

constexpr std::string_view column_gap = "   ";
constexpr std::size_t minimum_gapped_lines = 4;
constexpr std::size_t sampled_lines = 24;

// Where the first wide gap of `line` begins, after some text; npos if none.
std::size_t gap_in(std::string_view line) {
    int spaces = 0;
    bool text = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ' ') {
            text = true;
            spaces = 0;
        } else if (text && ++spaces == static_cast<int>(column_gap.size())) {
            return i + 1 - column_gap.size();
        }
    }
    return std::string_view::npos;
}

// Columns side by side: at least a third of the page's lines, and four,
// have a gap (a table alone does not make a page two columns). Judged on at
// most sampled_lines lines spread over the page.
bool side_by_side(std::string_view page) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < page.size();) {
        std::size_t end = page.find('\n', start);
        if (end == std::string_view::npos) end = page.size();
        if (end > start) lines.push_back(page.substr(start, end - start));
        start = end + 1;
    }
    const std::size_t step = lines.size() / sampled_lines + 1;
    std::size_t sampled = 0;
    std::size_t gapped = 0;
    for (std::size_t i = 0; i < lines.size(); i += step) {
        ++sampled;
        gapped += gap_in(lines[i]) != std::string_view::npos;
    }
    return gapped >= minimum_gapped_lines && gapped * 3 >= sampled;
}

}  // namespace

std::string columns_read_down(std::string_view page) {
    if (!side_by_side(page)) return {};
    std::string left;
    std::string right;
    left.reserve(page.size());
    right.reserve(page.size() / 2);
    for (std::size_t start = 0; start < page.size();) {
        std::size_t end = page.find('\n', start);
        if (end == std::string_view::npos) end = page.size();
        const std::string_view line = page.substr(start, end - start);
        start = end + 1;
        const std::size_t gap = gap_in(line);
        left.append(line.substr(0, gap)).push_back('\n');
        if (gap == std::string_view::npos) continue;
        const std::size_t second = line.find_first_not_of(' ', gap);
        if (second != std::string_view::npos) right.append(line.substr(second)).push_back('\n');
    }
    return left + right;
}

}  // namespace velloquin
