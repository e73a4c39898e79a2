#pragma once

#include <compare>
#include <cstdint>

// Three numbers name a place in a log, and they are easily mixed up, as all three are plain
// integers: a shown row (a place in the list, after filter and sort), a record position (a place
// in the recordset, file order) and a file line (a 1-based physical line of the file). Each is a
// type of its own where it crosses an interface, so one passed for another does not compile.
// Loops and hot structures inside a class keep the plain integers.
//
// `LogPlace` holds the number; the derived class names it (CRTP, so that two places of
// different kinds neither compare nor convert). Each kind has a "none" value, also its default:
// no such row, not shown, nothing selected, no line.
template <class Place, class Rep, Rep kNoneValue>
class LogPlace {
 public:
  using Representation = Rep;

  constexpr LogPlace() noexcept = default;
  constexpr explicit LogPlace(Rep value) noexcept : m_value(value) {}

  static constexpr Place None() noexcept { return Place(); }
  constexpr Rep value() const noexcept { return m_value; }
  constexpr bool IsNone() const noexcept { return m_value == kNoneValue; }

  friend constexpr bool operator==(const Place& a, const Place& b) noexcept {
    return a.m_value == b.m_value;
  }
  friend constexpr auto operator<=>(const Place& a, const Place& b) noexcept {
    return a.m_value <=> b.m_value;
  }

 private:
  Rep m_value = kNoneValue;
};

/// A place in the list as shown, after filter and sort (with All Lines, lines that are no
/// records have rows too); none: no row.
class ShownRow final : public LogPlace<ShownRow, int, -1> {
 public:
  using LogPlace::LogPlace;
};

/// A record's place in the recordset, in file order; none: no record.
class RecordPos final : public LogPlace<RecordPos, int, -1> {
 public:
  using LogPlace::LogPlace;
};

/// A physical line of the file, the first is 1; none (0): no line.
class FileLine final : public LogPlace<FileLine, uint64_t, 0> {
 public:
  using LogPlace::LogPlace;
};
