#include "CheckReport.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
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
  double total = integrity.GetGoodAmount();
  // The sign of a NaN sum depends on the order the processor takes its operands in.
  if (std::isnan(total)) total = std::numeric_limits<double>::quiet_NaN();
  char amount[400];
  const int amountSize = FormatFixed2(total, amount);
  char summary[600];
  out.Append(std::string_view(
      summary, snprintf(summary, sizeof summary,
                        "records: %d\ngood: %" PRIu64 "\nlength mismatch: %" PRIu64
                        "\nchecksum mismatch: %" PRIu64 "\ntotal amount of good records: %.*s\n",
                        integrity.GetRecordCount(), integrity.GetStatusCount(kLineGood),
                        integrity.GetStatusCount(kLineLengthMismatch),
                        integrity.GetStatusCount(kLineChecksumMismatch), amountSize, amount)));
  WriteFindingCounts(integrity, out);
  WriteFindingLines(integrity, out);
  return CheckExitStatus(integrity, strict);
}
