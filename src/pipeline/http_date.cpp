/*
 * Turns the text of an HTTP date into seconds since the epoch. Three layouts are tried in turn,
 * each driving a date_reader over the text, and a layout matches only if it uses up the whole
 * text. The fields it yields are unchecked numbers until is_valid has passed them; only then does
 * day arithmetic turn them into a time, without the process's time zone or locale.
 */
#include "http_date.h"

#include <array>

namespace velloquin {

namespace {

constexpr std::array<std::string_view, 7> short_weekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> long_weekdays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                           "Friday", "Saturday", "Sunday"};
// The order matters: a name's index plus one is the month number.
constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct civil_time {
    long long year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads the text piece by piece; every step fails once one step has failed.
class date_reader {
public:
    // Keeps a view, not a copy, so the text must outlive the reader.
    explicit date_reader(std::string_view text) : rest_(text) {}

    // The one place where a failure shows: callers run all their steps and ask here once. Text
    // left over counts as a failure too.
    bool at_end() const { return ok_ && rest_.empty(); }

    void literal(std::string_view expected) {
        // When less text is left than expected, substr gives a shorter piece, which compares
        // unequal, so no length check is needed.
        if (ok_ && rest_.substr(0, expected.size()) == expected) {
            rest_.remove_prefix(expected.size());
        } else {
            ok_ = false;
        }
    }

    // The first name of `names` that the text starts with; its index.
    template <std::size_t N>
    int name(const std::array<std::string_view, N>& names) {
        // The first match wins, which is enough because no name in these tables is the start of
        // another.
        for (std::size_t i = 0; ok_ && i < N; ++i) {
            if (rest_.substr(0, names[i].size()) == names[i]) {
                rest_.remove_prefix(names[i].size());
                return static_cast<int>(i);
            }
        }
        ok_ = false;
        return -1;
    }

    // Exactly `digits` decimal digits.
    int number(std::size_t digits) {
        // Signs and spaces are refused, and the callers ask for at most four digits, so the int
        // cannot overflow.
        int value = 0;
        if (!ok_ || rest_.size() < digits) {
            ok_ = false;
            return 0;
        }
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = rest_[i];
            if (c < '0' || c > '9') {
                ok_ = false;
                return 0;
            }
            value = value * 10 + (c - '0');
        }
        rest_.remove_prefix(digits);
        return value;
    }

    // asctime's day of the month: a space and one digit, or two digits.
    int padded_day() {
        // After the separating space of "Nov  6" is taken, " 6" is left and gives 6; "16" goes the
        // two-digit way.
        if (ok_ && !rest_.empty() && rest_.front() == ' ') {
            rest_.remove_prefix(1);
            return number(1);
        }
        return number(2);
    }

    // "08:49:37"
    void time_of_day(civil_time& time) {
        time.hour = number(2);
        literal(":");
        time.minute = number(2);
        literal(":");
        time.second = number(2);
    }

private:
    std::string_view rest_;
    bool ok_ = true;
};

// "<weekday>, DD<sep>Mon<sep><year> HH:MM:SS GMT", the year as it stands.
template <std::size_t N>
std::optional<civil_time> comma_form(std::string_view text, const std::array<std::string_view, N>& weekdays,
                                     std::string_view separator, std::size_t year_digits) {
    date_reader reader(text);
    civil_time time;
    reader.name(weekdays);
    reader.literal(", ");
    time.day = reader.number(2);
    reader.literal(separator);
    // A failed name gives -1 and so month 0, but the reader has failed by then and the value is
    // dropped below.
    time.month = reader.name(months) + 1;
    reader.literal(separator);
    time.year = reader.number(year_digits);
    reader.literal(" ");
    reader.time_of_day(time);
    reader.literal(" GMT");
    if (!reader.at_end()) return std::nullopt;
    return time;
}

// "Sunday, ..." fails here although "Sun" matches, because "day" follows instead of the comma.
std::optional<civil_time> preferred_form(std::string_view text) {
    return comma_form(text, short_weekdays, " ", 4);
}

std::optional<civil_time> rfc850_form(std::string_view text, long long current_year) {
    std::optional<civil_time> time = comma_form(text, long_weekdays, "-", 2);
    if (!time) return std::nullopt;
    // The year with these two last digits that is at most 50 years ahead.
    const long long two_digits = time->year;
    time->year = current_year - current_year % 100 + two_digits;
    // In 2024, "94" first becomes 2094, which is beyond 2074, and so ends as 1994; "30" stays
    // 2030.
    if (time->year > current_year + 50) time->year -= 100;
    return time;
}

std::optional<civil_time> asctime_form(std::string_view text) {
    date_reader reader(text);
    civil_time time;
    reader.name(short_weekdays);
    reader.literal(" ");
    time.month = reader.name(months) + 1;
    reader.literal(" ");
    time.day = reader.padded_day();
    reader.literal(" ");
    reader.time_of_day(time);
    reader.literal(" ");
    time.year = reader.number(4);
    if (!reader.at_end()) return std::nullopt;
    return time;
}

bool is_leap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool is_valid(const civil_time& time) {
    constexpr std::array<int, 12> month_days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Has to come first: month is used as an index on the next line.
    if (time.month < 1 || time.month > 12 || time.day < 1) return false;
    // February counts 29 days here; the next check takes the 29th away from common years.
    if (time.day > month_days[static_cast<std::size_t>(time.month - 1)]) return false;
    if (time.month == 2 && time.day == 29 && !is_leap(time.year)) return false;
    // 60 seconds: a leap second, as HTTP dates allow.
    return time.hour <= 23 && time.minute <= 59 && time.second <= 60;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long long days_from_civil(long long year, int month, int day) {
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years as well: January of year 0 becomes year -1, and (-1 - 399) /
    // 400 gives era -1.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long year_of_era = year - era * 400;
    // The fraction gives the days before the month, counted from March: April (1) gives 31, May
    // (2) gives 61.
    const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1994-11-06: 4 * 146097 + 144155 - 719468 = 9075.
    return era * 146097 + day_of_era - 719468;
}

long long year_of(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    return parts.tm_year + 1900LL;
}

}  // namespace

std::optional<std::time_t> parse_http_date(std::string_view text, std::time_t now) {
    std::optional<civil_time> time = preferred_form(text);
    if (!time) time = rfc850_form(text, year_of(now));
    if (!time) time = asctime_form(text);
    if (!time || !is_valid(*time)) return std::nullopt;
    const long long days = days_from_civil(time->year, time->month, time->day);
    // Day 9075 at 08:49:37 gives 784111777. A leap second, 23:59:60, comes out as midnight of the
    // next day.
    return static_cast<std::time_t>(days * 86400 + time->hour * 3600 + time->minute * 60 + time->second);
}

}  // namespace velloquin
