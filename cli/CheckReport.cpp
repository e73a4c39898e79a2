/*
 * Turns a finished integrity scan into the output of a check and its exit status. JSON Lines goes
 * to one writer as a whole; text gets the summary, then the counts, then the lines, in the
 * caller's buffer. Both ways end in CheckExitStatus, so the format never changes the status.
 */
#include "CheckReport.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "FindingsReport.h"
#include "IntegrityReport.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "Numbers.h"
#include "OutputBuffer.h"

int WriteCheckReport(const CKIntegrityReport& integrity, CheckFormat format, bool strict,
                     COutputBuffer& out) {
  if (format == CheckFormat::kJsonLines) {
    WriteFindingsJsonLines(integrity, out);
    return CheckExitStatus(integrity, strict);
  }
  char amount[kMoneyTextSize];
  const int amountSize = FormatMoney(integrity.GetGoodAmount(), amount);
  char summary[600];
  // FormatMoney's size goes in as the precision of %.*s, so the amount needs no terminating zero.
  out.Append(std::string_view(
      summary, snprintf(summary, sizeof summary,
                        "records: %d\ngood: %" PRIu64 "\nlength mismatch: %" PRIu64
                        "\nchecksum mismatch: %" PRIu64 "\ntotal amount of good records: %.*s\n",
                        integrity.GetRecordCount(), integrity.GetStatusCount(kLineGood),
                        integrity.GetStatusCount(kLineLengthMismatch),
                        integrity.GetStatusCount(kLineChecksumMismatch), amountSize, amount)));
  if (integrity.IsOfChosenRecords()) out.Append("of the chosen records only\n");
  WriteFindingCounts(integrity, out);
  WriteFindingLines(integrity, out);
  return CheckExitStatus(integrity, strict);
}
