#pragma once
// One number as written, from its first digit (or the point of ".05") to the
// end of what belongs to it: thousands groups, decimals, an exponent, a
// percent sign or word, a multiplier. Signs and ranges are the caller's.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "figures/stated_value.h"

namespace velloquin {

enum class number_shape : unsigned char {
    figure,   // a number
    dotted,   // 1.2.3: a version or section number
    ordinal,  // 2nd, 21st
    clock,    // 10:30, 3:1
};

struct number_reading {
    number_shape shape = number_shape::figure;
    std::size_t end = 0;         // after the number and what belongs to it
    std::size_t digits_end = 0;  // after its digits, before any exponent, percent or multiplier
    std::uint64_t digits = 0;    // the stated digits as one integer
    int exponent = 0;            // digits x 10^exponent is the number
    int integer_digits = 0;      // digits before the point
    bool grouped = false;        // thousands separators
    bool fraction = false;       // a decimal part
    bool scientific = false;     // 1.2e-5, 1.2 x 10^-5, 10⁻⁵
    int multiplier = 0;          // 3 for thousand, 6 for million, 9 for billion, 12 for trillion
    bool percent = false;
};

// Reads the number at `pos`: an ASCII digit, or a point followed by one.
number_reading read_number(std::string_view text, std::size_t pos);

// Whether a number is written as a bare small integer (3) or a bare year-like
// integer (2019): no separators, decimals, exponent, multiplier or percent.
bool is_bare_integer(const number_reading& number, int integer_digits);

stated_value value_of(const number_reading& number, sign_mark sign);

}  // namespace velloquin
