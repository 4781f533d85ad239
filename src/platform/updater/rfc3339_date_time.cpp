/*
 * Checks a date-time in one pass from left to right, without building a date value. A Reader holds
 * the text and a position that only moves forward; the check asks it for each field and separator
 * in turn and returns the first failure. Year and month are read before the day is judged, because
 * the length of the month depends on both.
 */
#include "platform/updater/rfc3339_date_time.hpp"

#include <string>

namespace sorv::updater {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  // The '\0' given at the end matches no digit or separator asked for below, so the other methods
  // need no bounds check of their own and cannot step past the end.
  char peek() const { return at_end() ? '\0' : text_[at_]; }

  // A field of exactly `width` digits, within [low, high].
  Result<int> number(int width, int low, int high, const char* name) {
    int value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = peek();
      if (c < '0' || c > '9') return failure(std::string("the ") + name + " is not " + std::to_string(width) + " digits");
      value = value * 10 + (c - '0');
      ++at_;
    }
    if (value < low || value > high) return failure(std::string("the ") + name + " is out of range");
    return value;
  }

  Status expect(char wanted, const char* what) {
    if (peek() != wanted) return failure(std::string("expected ") + what);
    ++at_;
    return {};
  }

  bool take(char wanted) { return take_either(wanted, wanted); }

  bool take_either(char a, char b) {
    if (peek() != a && peek() != b) return false;
    ++at_;
    return true;
  }

  bool take_digits() {
    const std::size_t start = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table; the caller's range check sees to that.
// February has 29 days in 2000, which 400 divides, but 28 in 1900.
int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

Status check_rfc3339_date_time(std::string_view text) {
  Reader reader(text);
  auto year = reader.number(4, 0, 9999, "year");
  if (!year) return failure(year.error());
  if (auto dash = reader.expect('-', "\"-\" after the year"); !dash) return dash;
  auto month = reader.number(2, 1, 12, "month");
  if (!month) return failure(month.error());
  if (auto dash = reader.expect('-', "\"-\" after the month"); !dash) return dash;
  auto day = reader.number(2, 1, 31, "day");
  if (!day) return failure(day.error());
  if (*day > days_in_month(*year, *month)) return failure("the day is out of range");

  if (!reader.take_either('T', 't')) return failure("expected \"T\" between the date and the time");

  auto hour = reader.number(2, 0, 23, "hour");
  if (!hour) return failure(hour.error());
  if (auto colon = reader.expect(':', "\":\" after the hour"); !colon) return colon;
  auto minute = reader.number(2, 0, 59, "minute");
  if (!minute) return failure(minute.error());
  if (auto colon = reader.expect(':', "\":\" after the minute"); !colon) return colon;
  // 60 is a leap second.
  auto second = reader.number(2, 0, 60, "second");
  if (!second) return failure(second.error());
  if (reader.take('.')) {
    // Once the dot is taken, at least one digit must follow: "12:30:00.5Z" passes and "12:30:00.Z"
    // fails.
    if (!reader.take_digits()) return failure("the fraction of a second has no digits");
  }

  // Z ends the date-time by itself; otherwise a sign must come with both offset fields, so
  // "+02:00" passes while "+02" fails at the colon.
  if (!reader.take_either('Z', 'z')) {
    if (!reader.take_either('+', '-')) return failure("expected \"Z\" or an offset like \"+02:00\"");
    auto offset_hour = reader.number(2, 0, 23, "offset hour");
    if (!offset_hour) return failure(offset_hour.error());
    if (auto colon = reader.expect(':', "\":\" in the offset"); !colon) return colon;
    auto offset_minute = reader.number(2, 0, 59, "offset minute");
    if (!offset_minute) return failure(offset_minute.error());
  }
  if (!reader.at_end()) return failure("unexpected text after the date-time");
  return {};
}

}  // namespace sorv::updater
