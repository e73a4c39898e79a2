#pragma once

#include <cstdint>

#include "UsageRecord.h"

// The one calendar of Ledra: proleptic Gregorian, years 1 to 9999. Year 0 is no real date (a log
// prints a zero year as 2000/01/01, and there is no year 0 between 1 BC and AD 1), and a year
// past 9999 has no four-digit form: a stamp with such a year is outside the calendar everywhere:
// in totals by day, ISO 8601 texts, the timeline and the integrity checks.

inline constexpr unsigned kFirstCalendarYear = 1;
inline constexpr unsigned kLastCalendarYear = 9999;

bool IsLeapYear(unsigned year);
/// Days of `month` (1 to 12) of `year`.
unsigned DaysInMonth(unsigned year, unsigned month);

/// Whether year, month and day name a date of the calendar.
bool IsCalendarDate(unsigned year, unsigned month, unsigned day);
/// True when `stamp` is a real calendar date-time: its date is one of the calendar and its time
/// lies within the day. It then has an ISO 8601 form.
bool IsCalendarDateTime(const LogDateTime& stamp);

/// Days since 1970-01-01 of a date of the calendar; false (and `days` left alone) for any other.
bool CivilDays(unsigned year, unsigned month, unsigned day, int64_t& days);
/// Seconds since 1970-01-01 00:00:00 of a real calendar date-time; false for any other stamp.
bool StampSeconds(const LogDateTime& stamp, int64_t& seconds);

/// The date after a date of the calendar, both written as the number YYYYMMDD.
uint32_t NextCalendarDay(uint32_t yyyymmdd);
