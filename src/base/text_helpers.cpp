/*
 * Small text helpers that share no state. Case changes by ASCII range alone, so the bytes of other
 * UTF-8 characters pass through unchanged in any locale.
 */
#include "base/text_helpers.h"

namespace velloquin {

std::string lower_case(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string in_quotes(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text.append(1, '"').append(name).append(1, '"');
    return text;
}

std::string seconds_text(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    // Zero is left to the code below, which gives "0 s".
    if (ms > 0 && ms < 1000) return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (auto fraction = ms % 1000; fraction != 0) {
        std::string digits = std::to_string(fraction < 0 ? -fraction : fraction);
        // For 1050 ms the fraction 50 becomes "050", then "05", giving "1.05 s"; without the zeros
        // it would read 1.5.
        digits.insert(0, 3 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " s";
}

}  // namespace velloquin
