#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LogGenOptions {
  uint64_t records = 0;
  uint64_t seed = 1;
  uint64_t badEvery = 0;   // every K-th line gets a wrong length field or checksum; 0: none
  uint64_t crlfEvery = 0;  // every K-th line ends in CR LF; 0: none
  // every K-th record states a Duration that End - Start does not match (a notice); 0: none
  uint64_t noticeEvery = 0;
  // Amounts from a price list of several services (units, a night band, a member discount,
  // unlimited members at 0.00, fixed-price items) instead of 7.50 a started half hour.
  bool priced = false;
  // Every K-th record (or the next one that can take it) gets its amount edited, the three kinds
  // in turn; 0: none.
  uint64_t plantEvery = 0;
};

// The kinds of amount edit the generator plants: one that keeps the bytes' sum (the checksum
// still matches), one with the length field and checksum written anew, and a plain one that
// leaves the checksum wrong.
enum class PlantedKind { kDigitSum, kResigned, kPlain };
const char* PlantedKindCode(PlantedKind kind);

struct PlantedEdit {
  uint64_t line;
  PlantedKind kind;
  std::string original;  // the amount's text before the edit
  std::string written;
};

// Builds realistic usage log lines: both field layouts, quoted fields (some holding "|"), the
// member block, amounts, stamps and durations. The same options give the same bytes everywhere:
// the random numbers come from a fixed generator, not from the library's distributions.
class CLogGenerator {
 public:
  explicit CLogGenerator(const LogGenOptions& options);

  /// Appends the next line, its line end included.
  void AppendLine(std::string& out);
  /// The edits planted since the last call, in line order.
  std::vector<PlantedEdit> TakePlanted();

 private:
  uint64_t Next();
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }
  void AddField(std::string_view text);
  void AddNumber(uint64_t value);
  void AddText(std::string_view text);  // sometimes quoted
  void AddStamp(uint64_t secondsSinceEpoch);
  unsigned TakeStation(unsigned wanted, uint64_t seconds);
  uint64_t PricedCents(unsigned serviceNo, uint64_t seconds, uint64_t startClock, unsigned type,
                       bool unlimited) const;
  // Edits the amount's text in place; false when this amount cannot take the edit.
  bool EditAmount(PlantedKind kind, std::string& amount);

  static constexpr unsigned kStations = 40;

  LogGenOptions m_options;
  uint64_t m_state;
  uint64_t m_lineNumber = 0;
  uint64_t m_clock;  // seconds since 1970, advancing through the log
  std::string m_line;
  uint64_t m_busyUntil[kStations + 1] = {};  // per station number, in clock seconds
  bool m_plantDue = false;
  uint64_t m_planted = 0;  // edits planted so far
  std::vector<PlantedEdit> m_plantedEdits;
};
