/*
 * Checks dates and turns them into day and second counts for the rest of the program. Each
 * conversion validates its input first, so the arithmetic only sees real dates, and a rejected one
 * leaves the output untouched.
 */
#include "Calendar.h"

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsCalendarDate(unsigned year, unsigned month, unsigned day) {
  // The month is checked before DaysInMonth runs, because that uses it as a table index.
  return year >= kFirstCalendarYear && year <= kLastCalendarYear && month >= 1 && month <= 12 &&
         day >= 1 && day <= DaysInMonth(year, month);
}

bool IsCalendarDateTime(const LogDateTime& s) {
  return IsCalendarDate(s.year, s.month, s.day) && s.hour < 24 && s.minute < 60 && s.second < 60;
}

bool CivilDays(unsigned year, unsigned month, unsigned day, int64_t& days) {
  if (!IsCalendarDate(year, month, day)) return false;
  // Days from the civil date, in eras of 400 years that begin on March 1st.
  const int64_t y = int64_t{year} - (month <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Counting from March puts the leap day last in the year. 1970-01-01 is year 1969, day 306; era
  // 4 and day 135080 within it sum to 719468, so the result is 0.
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  days = era * 146097 + doe - 719468;
  return true;
}

bool StampSeconds(const LogDateTime& s, int64_t& seconds) {
  int64_t days = 0;
  if (!IsCalendarDateTime(s) || !CivilDays(s.year, s.month, s.day, days)) return false;
  seconds = days * 86400 + s.hour * 3600 + s.minute * 60 + s.second;
  return true;
}

// 20231231 carries through to 20240101.
uint32_t NextCalendarDay(uint32_t date) {
  uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
  if (++day > DaysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return year * 10000 + month * 100 + day;
}
