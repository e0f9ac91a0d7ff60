#pragma once
// A field of a stored or framed line read as a number, whole or not at all.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace velloquin {

// The number `field` spells in full (decimal digits, a leading minus for a
// signed type); nothing when it is empty, has anything else, or does not fit.
template <typename Number>
std::optional<Number> number_in(std::string_view field) {
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

}  // namespace velloquin
