/*
 * Computes which magnitudes round to a stated value, taking half a unit of its last digit to
 * either side. Powers of ten come from a table where possible.
 */
#include "figures/stated_value.h"

#include <array>
#include <cmath>

namespace velloquin {
namespace {

// Slack for the binary approximation of decimal values at exact halves.
constexpr double relative_slack = 1e-9;

// 10^22 is the largest power of ten a double holds exactly; beyond it std::pow is used.
constexpr std::array<double, 23> exact_powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

double power_of_ten(int exponent) {
    const auto size = static_cast<int>(exact_powers.size());
    if (exponent >= 0 && exponent < size) return exact_powers[static_cast<std::size_t>(exponent)];
    if (exponent < 0 && -exponent < size) return 1.0 / exact_powers[static_cast<std::size_t>(-exponent)];
    return std::pow(10.0, exponent);
}

value_span rounding_span(const stated_value& value) {
    const double half = 0.5 * power_of_ten(value.place);
    // For 12.4 the half is 0.05 and the span 12.35 to 12.45, widened by about 0.00000001 at both
    // ends.
    const double slack = (value.magnitude + half) * relative_slack;
    return {value.magnitude - half - slack, value.magnitude + half + slack};
}

bool rounds_to(double candidate, const stated_value& value) {
    const value_span span = rounding_span(value);
    return candidate >= span.lowest && candidate <= span.highest;
}

}  // namespace velloquin
