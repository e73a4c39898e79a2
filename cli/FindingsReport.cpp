/*
 * Writes an integrity report as text lines or JSON Lines and derives the exit status of a check
 * from it. Bad records and findings come from the report merged in file order; the callbacks given
 * to InFileOrder format each entry as it arrives, so no list is built here. AppendLine makes the
 * text form, AppendJsonHead the part that JSON objects have in common. Nothing is kept between
 * calls: the output depends on the report passed in, which makes these functions fit for a whole
 * log and for one batch of a followed log alike.
 */
#include "FindingsReport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "CheckReport.h"
#include "LineFormat.h"
#include "Numbers.h"
#include "OutputBuffer.h"

namespace {

void AppendNumber(COutputBuffer& out, uint64_t value) {
  // The largest 64-bit value has 20 digits, so 24 bytes suffice.
  char digits[24];
  out.Append(std::string_view(digits, static_cast<size_t>(FormatUnsigned(value, digits))));
}

// Copies without a bounds check: the caller must have reserved the room. The returned end is where
// the next piece goes, which lets calls be nested.
char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// "line N: index M: HEAD", then ": DETAIL" for a finding, and the line feed; written in one
// piece, as a log may give millions of these lines.
void AppendLine(COutputBuffer& out, std::string_view head, uint64_t line, bool ofRecord,
                uint32_t index, const std::string_view* detail = nullptr) {
  // The parts need at most 48 bytes: 5 for "line ", 20 for the line number, 8 for ": index ", 10
  // for a 32-bit index, two separators of 2 and the line feed. Longer fixed words must still fit
  // in this room.
  constexpr size_t kFixedRoom = 80;  // the words, two numbers and the line feed
  char* const begin = out.Reserve(kFixedRoom + head.size() + (detail ? detail->size() : 0));
  char* p = Put(begin, "line ");
  if (line != 0) {
    p += FormatUnsigned(line, p);
  } else {
    *p++ = '-';
  }
  p = Put(p, ": index ");
  // The flag decides, not the value, so index 0 of a real record is printed as 0; without a record
  // the index passed in is ignored.
  if (ofRecord) {
    p += FormatUnsigned(index, p);
  } else {
    *p++ = '-';
  }
  p = Put(p, ": ");
  p = Put(p, head);
  // The inner call writes the separator and its result is where the detail starts.
  if (detail != nullptr) p = Put(Put(p, ": "), *detail);
  *p++ = '\n';
  out.Commit(static_cast<size_t>(p - begin));
}

// The texts here are ASCII; a quote, a backslash or a control character is escaped all the same.
void AppendJsonString(COutputBuffer& out, std::string_view text) {
  out.Append('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out.Append('\\');
      out.Append(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out.Append("\\u00");
      out.Append(kHex[(c >> 4) & 15]);
      out.Append(kHex[c & 15]);
    } else {
      out.Append(c);
    }
  }
  out.Append('"');
}

// Leaves the object open after the detail, so that the caller can add fields of its own; the
// caller must write the closing brace and the line feed.
void AppendJsonHead(COutputBuffer& out, const char* problem, uint64_t line, bool ofRecord,
                    uint32_t index, std::string_view detail) {
  out.Append("{\"problem\":");
  AppendJsonString(out, problem);
  out.Append(",\"line\":");
  if (line != 0) {
    AppendNumber(out, line);
  } else {
    out.Append("null");
  }
  out.Append(",\"index\":");
  if (ofRecord) {
    AppendNumber(out, index);
  } else {
    out.Append("null");
  }
  out.Append(",\"detail\":");
  AppendJsonString(out, detail);
}

void AppendJsonFinding(COutputBuffer& out, const Finding& finding) {
  std::array<char, kFindingDetailSize> detail;
  AppendJsonHead(out, FindingCode(finding.kind), finding.line, finding.ofRecord, finding.index,
                 FindingDetail(finding, detail));
  // The meaning of a and b depends on the kind: the ends of the missing range for a gap, an
  // earlier line for a duplicate. For skipped and text lines b is how many more lines the finding
  // covers.
  switch (finding.kind) {
    case FindingKind::kIndexGap:
      out.Append(",\"first_missing\":");
      AppendNumber(out, finding.a);
      out.Append(",\"last_missing\":");
      AppendNumber(out, finding.b);
      break;
    case FindingKind::kIndexDuplicate:
      out.Append(",\"earlier_line\":");
      AppendNumber(out, finding.a);
      break;
    case FindingKind::kSkippedLine:
      out.Append(",\"reason\":");
      AppendJsonString(out, SkipReasonCode(static_cast<SkipReason>(finding.reason)));
      if (finding.b != 0) {
        out.Append(",\"last_line\":");
        AppendNumber(out, finding.line + finding.b);
      }
      break;
    case FindingKind::kTextLine:
      if (finding.b != 0) {
        out.Append(",\"last_line\":");
        AppendNumber(out, finding.line + finding.b);
      }
      break;
    default:
      break;
  }
  out.Append("}\n");
}

// Calls `bad` or `finding` for every entry of the report in file order, the spilled findings
// included.
void InFileOrder(const CKIntegrityReport& integrity,
                 const std::function<void(const BadRecord&)>& bad,
                 const std::function<void(const Finding&)>& finding) {
  integrity.ForEachInFileOrder(bad, finding);
}

}  // namespace

void WriteFindingCounts(const CKIntegrityReport& integrity, COutputBuffer& out) {
  for (int k = 0; k < kFindingKindCount; ++k) {
    const auto kind = static_cast<FindingKind>(k);
    // Just kinds that occur get a line, so a report without findings writes nothing here.
    if (integrity.GetCount(kind) == 0) continue;
    out.Append(FindingCode(kind));
    out.Append(": ");
    AppendNumber(out, integrity.GetCount(kind));
    out.Append('\n');
  }
}

void WriteFindingLines(const CKIntegrityReport& integrity, COutputBuffer& out) {
  InFileOrder(
      integrity,
      [&out](const BadRecord& record) {
        // A bad record has no detail: its descriptive text takes the place where a finding has its
        // code.
        AppendLine(out, BadRecordText(record.status), record.line, true, record.index);
      },
      [&out](const Finding& finding) {
        // The detail may lie in this buffer, so the buffer must live until AppendLine has copied
        // it.
        std::array<char, kFindingDetailSize> buffer;
        const std::string_view detail = FindingDetail(finding, buffer);
        AppendLine(out, FindingCode(finding.kind), finding.line, finding.ofRecord, finding.index,
                   &detail);
      });
}

void WriteFindingObjects(const CKIntegrityReport& integrity, COutputBuffer& out) {
  InFileOrder(
      integrity,
      [&out](const BadRecord& record) {
        // Unlike in the text form, the short code is the problem here and the descriptive text
        // becomes the detail.
        AppendJsonHead(out, BadRecordCode(record.status), record.line, true, record.index,
                       BadRecordText(record.status));
        out.Append("}\n");
      },
      [&out](const Finding& finding) { AppendJsonFinding(out, finding); });
}

void WriteFindingsJsonLines(const CKIntegrityReport& integrity, COutputBuffer& out) {
  WriteFindingObjects(integrity, out);
  out.Append("{\"summary\":{\"records\":");
  AppendNumber(out, static_cast<uint64_t>(integrity.GetRecordCount()));
  out.Append(",\"good\":");
  AppendNumber(out, integrity.GetStatusCount(kLineGood));
  out.Append(",\"length_mismatch\":");
  AppendNumber(out, integrity.GetStatusCount(kLineLengthMismatch));
  out.Append(",\"checksum_mismatch\":");
  AppendNumber(out, integrity.GetStatusCount(kLineChecksumMismatch));
  out.Append(",\"total_amount_of_good_records\":");
  char amount[kMoneyTextSize];
  // The amount is written without quotes, so the text from FormatMoney has to be a valid JSON
  // number.
  out.Append(std::string_view(amount,
                              static_cast<size_t>(FormatMoney(integrity.GetGoodAmount(), amount))));
  // The key is present just when the report covers a selection of records; its absence means the
  // whole log.
  if (integrity.IsOfChosenRecords()) out.Append(",\"chosen_records_only\":true");
  out.Append(",\"findings\":{");
  // Kinds with a count of 0 are included, so a reader finds the same keys in every summary.
  for (int k = 0; k < kFindingKindCount; ++k) {
    const auto kind = static_cast<FindingKind>(k);
    if (k != 0) out.Append(',');
    AppendJsonString(out, FindingCode(kind));
    out.Append(':');
    AppendNumber(out, integrity.GetCount(kind));
  }
  out.Append("}}}\n");
}

int CheckExitStatus(const CKIntegrityReport& integrity, bool strict) {
  if (integrity.GetBadCount() != 0 || integrity.HasEvidence()) return kExitBadRecords;
  // Spilled findings are counted apart from the list GetFindings returns, so strict has to ask for
  // both: the list alone could miss some.
  if (strict && (!integrity.GetFindings().empty() || integrity.GetSpilledCount() != 0))
    return kExitBadRecords;
  return 0;
}
