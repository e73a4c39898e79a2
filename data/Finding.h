#pragma once

#include <cstdint>

// What the integrity scan finds beyond the line check. The length field and checksum catch an
// edited line; they cannot catch a line that was deleted, neutralised or copied. The record's
// Index is a running number, so a gap, a repeat or a step backwards is evidence, and so is a line
// that looks like a record but was skipped. Notices are implausible values, not evidence alone.
enum class FindingKind : uint8_t {
  kIndexGap,
  kIndexDuplicate,
  kIndexBackwards,
  kSkippedLine,
  kNoRecords,
  kAmountUnreadable,
  // Notices from here on.
  kTextLine,
  kEndBeforeStart,
  kDurationMismatch,
  kInvalidStamp,
  kStationOverlap,
  kNegativeAmount,
  kAmountImplausible,
  kDurationImplausible,
  kIncompleteLastLine,
  // Against the tariff (Tariff.h): a notice, or evidence by its reason; then evidence.
  kAmountOffTariff,
  kChecksumRestored,
};
inline constexpr int kFindingKindCount = 17;

/// The problem code: "index-gap", "skipped-line", "station-overlap" ...
const char* FindingCode(FindingKind kind);
/// Gaps, repeats and steps of the Index, skipped lines, a file without records and an amount that
/// is no number: no billing system writes it, an edited line might.
bool IsEvidence(FindingKind kind);
struct Finding;
/// The same for one finding: an amount-off-tariff is evidence when its reason says so.
bool IsEvidence(const Finding& finding);

// Why a line that holds a "|" gave no record (the reason of a skipped-line finding).
enum class SkipReason : uint8_t { kNoHash, kTooFewFields, kOverLong };
const char* SkipReasonCode(SkipReason reason);

// One finding, as a report hands it out; the report keeps its findings packed (CKFindingList),
// as a damaged log may have one per line. The values of `a` and `b` depend on the kind:
//   index-gap          a: first missing Index, b: last missing Index
//   index-duplicate    a: line of the earlier record with that Index
//   index-backwards    a: Index of the record before
//   skipped-line       reason: SkipReason
//   no-records         a: lines that are not blank
//   end-before-start   a, b: start and end stamp (LogDateTime bits)
//   duration-mismatch  a: the Duration in seconds, b: End - Start in seconds
//   invalid-stamp      reason: 0 start, 1 end; a: the stamp (LogDateTime bits)
//   station-overlap    reason: the Client; a: line of the other record, b: overlap in seconds
//   amount-unreadable  reason: length of the amount's text (kAmountTextLengthMask), and
//                      kAmountOutOfRange for a plain decimal with too many decimals or digits;
//                      a, b: the text's first 16 bytes
//   negative-amount    a: the Amount (float bits)
//   amount-implausible a: the exact amount (millionths), b: the bound
//   duration-implausible  a: the Duration in seconds, b: the bound
//   incomplete-last-line  the file ends without a line feed after this line
//   amount-off-tariff  reason: kOffTariff... bits; a: the written amount (millionths), b: the
//                      tariff's amount, the session's seconds and the rule (TariffFindings.cpp)
//   checksum-restored  reason: how many candidates fit; a: the one that fits and its seconds,
//                      or the two in cents; b: the written amount (millionths)
inline constexpr uint8_t kAmountTextLengthMask = 0x7f;
inline constexpr uint8_t kAmountOutOfRange = 0x80;

struct Finding {
  uint64_t line = 0;  // physical line, 1-based; 0 for none (no-records)
  uint64_t a = 0;
  uint64_t b = 0;
  int32_t position = -1;  // the record it belongs to, else the nearest record; -1 for none
  uint32_t index = 0;     // the record's Index when `ofRecord`
  FindingKind kind = FindingKind::kIndexGap;
  uint8_t reason = 0;
  bool ofRecord = false;  // found in a record (else in a skipped line or in the whole file)
};
static_assert(sizeof(Finding) == 40);
