#pragma once
// A number as a text states it: its size, the place of its last stated digit,
// its sign and whether it is a percentage.

namespace velloquin {

enum class sign_mark : unsigned char { none, minus, plus, plus_minus };

struct stated_value {
    double magnitude = 0;  // the absolute value, multipliers and exponents applied
    int place = 0;         // the last stated digit stands for 10^place: 12.5 gives -1, 1.2 million 5
    sign_mark sign = sign_mark::none;
    bool percent = false;  // "%", "percent" or "per cent" follows it
};

// 10^exponent, exact for the exponents a text writes.
double power_of_ten(int exponent);

// Whether `candidate` (an absolute value) rounds to `value`'s magnitude at
// `value`'s place: within half a unit of its last digit, exact halves
// counting either way (12.45 rounds to 12.4 or 12.5).
bool rounds_to(double candidate, const stated_value& value);

// The smallest and largest absolute values that round to `value`.
struct value_span {
    double lowest = 0;
    double highest = 0;
};
value_span rounding_span(const stated_value& value);

}  // namespace velloquin
