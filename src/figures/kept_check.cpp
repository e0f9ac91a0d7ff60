/*
 * Writes an essay's checked figures as lines of text and reads them back, with one table of status
 * names serving both directions. Reading takes a line apart field by field and cuts the figure's
 * text out of the essay by its byte offsets, so it needs the same essay that was checked. One bad
 * line rejects the whole text instead of giving a shorter list.
 */
#include "figures/kept_check.h"

#include <array>

#include "base/whole_number.h"

namespace velloquin {
namespace {

struct status_name {
    figure_status status;
    std::string_view name;
};
// A status without a row here would be written as an empty field, and its line would then be
// refused on reading.
constexpr std::array<status_name, 3> status_names = {{{figure_status::found, "found"},
                                                      {figure_status::converted, "converted"},
                                                      {figure_status::not_found, "not-found"}}};

// The next field of `line` (up to a space), taken off it.
std::string_view next_field(std::string_view& line) {
    // Without a space the rest is the field and `line` becomes empty, which figure_in tests to
    // refuse extra fields.
    const std::size_t end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    return field;
}

std::optional<std::vector<int>> pages_in(std::string_view field) {
    std::vector<int> pages;
    if (field == "-") return pages;
    while (true) {
        const std::size_t end = field.find(',');
        const auto page = number_in<int>(field.substr(0, end));
        // Pages start at 1 and strictly ascend: "3,7" passes, "7,3" and "3,3" do not.
        if (!page || *page < 1 || (!pages.empty() && *page <= pages.back())) return std::nullopt;
        pages.push_back(*page);
        if (end == std::string_view::npos) return pages;
        field.remove_prefix(end + 1);
    }
}

std::optional<checked_figure> figure_in(std::string_view line, std::string_view essay) {
    const auto begin = number_in<std::size_t>(next_field(line));
    const auto end = number_in<std::size_t>(next_field(line));
    const std::string_view status = next_field(line);
    const auto pages = pages_in(next_field(line));
    // The offsets are tested before substr uses them, as it throws on a start past the essay's end
    // and silently shortens a range that runs over it.
    if (!begin || !end || !pages || !line.empty() || *begin >= *end || *end > essay.size()) return std::nullopt;
    for (const auto& [value, name] : status_names) {
        if (name == status)
            return checked_figure{std::string(essay.substr(*begin, *end - *begin)), *begin, *end, value,
                                  std::move(*pages)};
    }
    return std::nullopt;
}

}  // namespace

std::string kept_check_text(const std::vector<checked_figure>& figures) {
    std::string text;
    for (const checked_figure& figure : figures) {
        text += std::to_string(figure.begin) + ' ' + std::to_string(figure.end) + ' ';
        for (const auto& [value, name] : status_names) {
            if (value == figure.status) text += name;
        }
        text += ' ';
        if (figure.pages.empty()) text += '-';
        for (std::size_t i = 0; i < figure.pages.size(); ++i) {
            if (i > 0) text += ',';
            text += std::to_string(figure.pages[i]);
        }
        text += '\n';
    }
    return text;
}

std::optional<std::vector<checked_figure>> check_from_kept_text(std::string_view text, std::string_view essay) {
    std::vector<checked_figure> figures;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Each line must end in a newline, so a text cut off within a line is refused; an empty
        // text gives an empty list, not nullopt.
        if (end == std::string_view::npos) return std::nullopt;
        auto figure = figure_in(text.substr(0, end), essay);
        if (!figure) return std::nullopt;
        figures.push_back(std::move(*figure));
        text.remove_prefix(end + 1);
    }
    return figures;
}

}  // namespace velloquin
